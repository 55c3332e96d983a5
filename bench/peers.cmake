# first_pixels: times a windowed program's first frame and its next picture
# after a delay by watching the X screen (bench/peers/measure.sh uses it on
# the game and on its peers).
find_package(X11)
if(X11_FOUND)
  add_executable(first_pixels peers/FirstPixels.cpp)
  rr_defaults(first_pixels)
  target_link_libraries(first_pixels PRIVATE X11::X11)
endif()
