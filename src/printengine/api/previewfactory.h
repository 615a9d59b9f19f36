#pragma once

namespace qv::pe {

class PrintEngine;

//! Shows a print job's pages on screen. The print engine draws no window of
//! its own: the program's windows implement this (over the preview stage's
//! widget) and hand it to the engine with PrintEngine::setPreviewFactory().
//! Nothing below the windows implements it, and the command line sets none.
class PreviewFactory
{
public:
    virtual ~PreviewFactory() = default;

    //! Opens a preview of \a job of \a engine, called on the thread the
    //! engine is used from. False when no preview could be shown.
    virtual bool showPreview(PrintEngine &engine, int job) = 0;
};

} // namespace qv::pe
