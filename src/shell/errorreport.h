#pragma once

#include "platform/errorreport.h"

namespace qv {

class StoreError;

void reportError(const StoreError &error);

//! The store error box: a warning captioned "<operation> - Store Error" with
//! "ERROR code 'message'" and the store's context lines.
void showStoreErrorBox(const QString &operation, const StoreError &error);

} // namespace qv
