# Puts the help file together from SOURCE_DIR/*.topics, in name order.
# Comment lines (a "#" in the first column, docs/help-format.md) are the
# sources' own notes: they are left out of the help file.
file(GLOB sources ${SOURCE_DIR}/*.topics)
list(SORT sources)
file(WRITE ${OUTPUT}.tmp "")
foreach(source ${sources})
  file(READ ${source} text)
  # Each comment line goes with the line end before it; a leading line end
  # makes the first line of the file one like the others.
  string(REGEX REPLACE "\n#[^\n]*" "" text "\n${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  file(APPEND ${OUTPUT}.tmp "${text}\n")
endforeach()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
