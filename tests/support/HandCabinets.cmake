# The test kit's hand-made cabinets, a library of their own: the fuzz targets
# make their seeds and built-in cabinets with them too, in a build without
# the tests.
include_guard(GLOBAL)
add_library(sarnith_hand_cabinets STATIC ${CMAKE_CURRENT_LIST_DIR}/HandCabinets.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/HandCabinets.h)
target_include_directories(sarnith_hand_cabinets PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(sarnith_hand_cabinets PUBLIC sarnith_cabinet PRIVATE ZLIB::ZLIB)
