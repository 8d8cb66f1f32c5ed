# The XML parser with validation on: documents with a document type.
qv_add_fuzzer(fuzz_xml_validate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xml_validate.cpp LIBS xml)
