// Texture fill in a real OpenGL context (needs an X display: run under Xvfb).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "hwb_scope.h"
#include "hwboard.h"
#include "hwboard_testing.h"

namespace {

class GlFill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With a display the offscreen platform makes GLX contexts, as the tiles have on
    // X11, without the keyboard set-up of the xcb platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QSurfaceFormat fmt;
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    fmt.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(fmt);
    static int argc = 1;
    static char name[] = "hwboard_gl_tests";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    surface = std::make_unique<QOffscreenSurface>();
    surface->create();
    ctx = std::make_unique<QOpenGLContext>();
    ASSERT_TRUE(ctx->create());
    ASSERT_TRUE(ctx->makeCurrent(surface.get()));
    hwbTestReset();
    hwbTestUseSteppedClock(5000);
    h = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ymHwBoardCompileShaders(), 0);
  }
  void TearDown() override {
    avClose(&h);
    hwbTestReset();
    if (ctx) ctx->doneCurrent();
  }

  void drawType(uint32_t slot, uint32_t type, uint32_t flags) {
    MEDIACMD d;
    mediaCmdInit(&d, ctSetValue, 0x12570, 64007);
    d.infoMask = slot;
    d.position = type;
    d.start = flags | 0x800000;
    d.end = 50;
    d.videoMask = 0;
    d.audioMask = (640u << 16) | 480u;
    ASSERT_EQ(avSetMode(&h, &d), 1);
  }
  // The images come from the layer's scope worker: the first fill of a kind asks for
  // it, and the texture is filled once the image is there.
  MEDIACMD fill(GLuint tex, uint32_t index, uint32_t quad) {
    MEDIACMD r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      mediaCmdInit(&r, ctSetValue, 0x540, 64010);
      r.position = tex;
      r.start = 1;
      r.videoMask = index;
      r.end = quad;
      avSetMode(&h, &r);
      if (r.position == 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return r;
  }

  // A w x h texture filled for texture 0 of tile `quad` and read back; empty when the
  // layer did not fill it.
  template <typename P>
  std::vector<P> filled(uint32_t quad, GLint internal, GLenum format, GLenum type, uint32_t w, uint32_t h) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
    std::vector<P> px;
    if (fill(tex, 0, quad).position == 1) {
      px.resize(static_cast<size_t>(w) * h);
      glBindTexture(GL_TEXTURE_2D, tex);
      glGetTexImage(GL_TEXTURE_2D, 0, format, type, px.data());
    }
    glDeleteTextures(1, &tex);
    return px;
  }

  static QGuiApplication* app;
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> ctx;
  HWBHANDLE h = nullptr;
};
QGuiApplication* GlFill::app = nullptr;

TEST_F(GlFill, PictureTextureReceivesTheBars) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1920, 1080, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  MEDIACMD r = fill(tex, 0, 0);  // slot 0 shows the picture
  EXPECT_EQ(r.position, 1u);
  EXPECT_EQ(r.start, 1920u);
  EXPECT_EQ(r.end, 1080u);
  std::vector<uint32_t> px(1920 * 1080);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  const uint32_t white = px[100 * 1920 + 100], red = px[100 * 1920 + 1920 * 11 / 14];
  EXPECT_NEAR(static_cast<int>((white >> 8) & 255), 191, 2);
  EXPECT_NEAR(static_cast<int>((red >> 16) & 255), 191, 2);
  EXPECT_LE(static_cast<int>(red & 255), 2);
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  glDeleteTextures(1, &tex);
}

TEST_F(GlFill, VectorTextureShowsTheBarsAndLeavesTheScopeShaderCurrent) {
  drawType(1, 2, 0);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 960, 2160, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  MEDIACMD r = fill(tex, 0, 1);
  ASSERT_EQ(r.position, 1u);
  std::vector<uint16_t> px(960 * 2160);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_SHORT, px.data());
  uint16_t y, cb, cr;
  hwb::rgbToYCbCr10(0.75, 0, 0, y, cb, cr);
  const uint32_t x =
      static_cast<uint32_t>((cb - (512.0 - hwb::kVecHalfRange)) * 960 / (2 * hwb::kVecHalfRange));
  const uint32_t row =
      static_cast<uint32_t>(((512.0 + hwb::kVecHalfRange) - cr) * 2160 / (2 * hwb::kVecHalfRange));
  EXPECT_GT(px[row * 960 + x], 30000);
  EXPECT_EQ(px[10 * 960 + 10], 0);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
  glUseProgram(0);
  glDeleteTextures(1, &tex);
}

// The built-in board's tone (the same on both sides of a pair) lights every audio scope;
// the goniometer draws it as the vertical line of a mono signal.
TEST_F(GlFill, AudioScopeTexturesShowTheBoardsTone) {
  const uint32_t w = 640, h = 480;
  for (uint32_t type : {130u, 131u, 132u, 0x40000u}) {
    drawType(1, type, 0);
    const std::vector<uint16_t> px = filled<uint16_t>(1, GL_R16, GL_RED, GL_UNSIGNED_SHORT, w, h);
    ASSERT_EQ(px.size(), w * h) << type;
    uint32_t lit = 0, minX = w, maxX = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (px[y * w + x]) {
          ++lit;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
    EXPECT_GT(lit, 10u) << type;
    if (type == 130) {
      EXPECT_LE(maxX - minX, 1u);
      EXPECT_NEAR(minX, w / 2, 1);
    }
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(program, 0) << type;
    glUseProgram(0);
  }
}

// A tile half its texture's size, as it tells with its graticule request, gets the
// goniometer drawn at its own size: the mono line two texels wide, so that it survives
// the tile's halving.
TEST_F(GlFill, AudioImagesFollowTheTileSizeOfTheGraticuleRequest) {
  const uint32_t w = 640, h = 480;
  drawType(1, 130, 0);
  std::vector<uint8_t> big(8192, 0);
  MEDIACMD* g = reinterpret_cast<MEDIACMD*>(big.data());
  mediaCmdInit(g, ctGetValue, 0x12550, 64019);
  g->size = static_cast<uint32_t>(big.size());
  g->position = 1;
  g->start = w / 2;
  g->end = h / 2;
  ASSERT_EQ(avSetMode(&this->h, g), 1);
  const std::vector<uint16_t> px = filled<uint16_t>(1, GL_R16, GL_RED, GL_UNSIGNED_SHORT, w, h);
  ASSERT_EQ(px.size(), w * h);
  uint32_t minX = w, maxX = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (px[y * w + x]) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  EXPECT_EQ(maxX - minX, 1u);
  EXPECT_EQ(minX % 2, 0u) << "one tile pixel spread over two texels";
  EXPECT_NEAR(minX, w / 2, 2);
}

// The status display and the IP timing chart are text and lines on black.
TEST_F(GlFill, StatusAndIpTimingTexturesHoldText) {
  const uint32_t w = 640, h = 360;
  for (uint32_t type : {12u, 16u}) {
    drawType(2, type, 0);
    const std::vector<uint32_t> px = filled<uint32_t>(2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, w, h);
    ASSERT_EQ(px.size(), w * h) << type;
    size_t white = 0;
    for (uint32_t v : px) white += (v & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_GT(white, 100u) << type;
  }
}

// Two scope tiles are served by one pass over each frame, and by none while the frame
// stays the same.
TEST_F(GlFill, OnePassPerFrameServesEveryScopeTile) {
  drawType(1, 2, 0);  // vectorscope
  drawType(2, 3, 0);  // waveform, three stacked parts
  GLuint tex[4] = {0, 0, 0, 0};
  glGenTextures(4, tex);
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 960, 2160, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 1920, 1080, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  for (int i = 2; i < 4; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 960, 1080, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  }
  auto fillAll = [&] {
    EXPECT_EQ(fill(tex[0], 0, 1).position, 1u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fill(tex[1 + i], i, 2).position, 1u);
  };
  const uint32_t before = hwbTestScopePasses();
  fillAll();
  fillAll();
  EXPECT_EQ(hwbTestScopePasses(), before + 1);
  hwbTestAdvanceMs(34);  // the next frame: the worker counts it by itself
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (hwbTestScopePasses() < before + 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  fillAll();
  fillAll();
  EXPECT_EQ(hwbTestScopePasses(), before + 2);
  glUseProgram(0);
  glDeleteTextures(4, tex);
}

}  // namespace
