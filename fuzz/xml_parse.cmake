# The XML parser: any bytes may arrive as a document.
qv_add_fuzzer(fuzz_xml_parse SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xml_parse.cpp LIBS xml)
