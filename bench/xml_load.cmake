# Reading a spherical measurement from its XML form (parse plus LoadXML)
# against expat's parse of the same bytes. expat serves as the yardstick here
# only; no module links it.
find_package(EXPAT)
if(EXPAT_FOUND)
  qv_add_bench(bench_xml_load SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_xml_load.cpp
               LIBS XYZArray EXPAT::EXPAT)
else()
  message(STATUS "expat not found: bench_xml_load is not built (Debian: libexpat1-dev)")
endif()
