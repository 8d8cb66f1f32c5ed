# qvrender FILE OUT.png [WIDTH HEIGHT] [--type N]: plots a data file's final
# data into a PNG as the viewer's graph page would show it.
add_executable(qvrender ${CMAKE_CURRENT_LIST_DIR}/qvrender.cpp)
target_link_libraries(qvrender PRIVATE DataFile Graph)
