rr_add_test(render_test
  engine/render/AssetsTest.cpp
  engine/render/MaterialTest.cpp
  engine/render/RendererTest.cpp
  LIBS rr_render rr_scene)
