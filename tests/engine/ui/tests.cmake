rr_add_test(engine_ui_test
  engine/ui/LayoutTest.cpp
  engine/ui/HitTestTest.cpp
  engine/ui/PointerTest.cpp
  engine/ui/ControlsTest.cpp
  engine/ui/GraphicsTest.cpp
  engine/ui/GridScrollFocusTest.cpp
  engine/ui/TextLayoutTest.cpp
  LIBS rr_ui rr_scene)
