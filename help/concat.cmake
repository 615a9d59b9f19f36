# Puts the help file together from SOURCE_DIR/*.topics, in name order.
file(GLOB sources ${SOURCE_DIR}/*.topics)
list(SORT sources)
file(WRITE ${OUTPUT}.tmp "")
foreach(source ${sources})
  file(READ ${source} text)
  file(APPEND ${OUTPUT}.tmp "${text}\n")
endforeach()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
