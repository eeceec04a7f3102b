# Fails when a page of the reference or of examples/ has no page test:
#   -DREFERENCE= -DREFERENCE_PAGES=<count tested> -DEXAMPLES= -DTESTED=<example file names>
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${REFERENCE} blocks REGEX "^```html")
list(LENGTH blocks count)
if(NOT count EQUAL REFERENCE_PAGES)
  message(FATAL_ERROR "docs/reference.md has ${count} html pages, ${REFERENCE_PAGES} of them tested")
endif()
file(GLOB pages RELATIVE ${EXAMPLES} ${EXAMPLES}/*.html ${EXAMPLES}/*.js)
foreach(page ${pages})
  if(NOT page IN_LIST TESTED)
    message(FATAL_ERROR "examples/${page} has no page test (tests/pages/CMakeLists.txt)")
  endif()
endforeach()
