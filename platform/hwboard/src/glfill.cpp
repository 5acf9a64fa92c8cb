// Texture fill (value id 64010) and the shaders the scope tiles draw with.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "errlog.h"
#include "hwb_internal.h"

namespace hwb {
namespace {

// Scope textures hold brightness in their red channel; the program tints it and makes
// it additive, so overlaid traces add up.
const char* kVertex =
    "#version 120\n"
    "void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
// A tile may draw its scope mesh with fewer lines than the image has sample rows ("rows":
// x the sample rows, y the lines drawn; y = 0 draws one sample). A drawn line then adds up
// every sample row it stands for, each as its own line would have (value times alpha).
const char* kFragment =
    "#version 120\n"
    "uniform sampler2D tex;\n"
    "uniform vec4 tint;\n"
    "uniform vec2 rows;\n"
    "void main() {\n"
    "  vec2 st = gl_TexCoord[0].st;\n"
    "  if (rows.y <= 0.0) { float v = texture2D(tex, st).r; gl_FragColor = vec4(tint.rgb * v, v); return; }\n"
    "  float reach = 0.5 / rows.y;\n"
    "  float first = ceil((st.t - reach) * rows.x - 0.5);\n"
    "  float sum = 0.0;\n"
    "  for (int k = 0; k < 32; ++k) {\n"
    "    float t = (first + float(k) + 0.5) / rows.x;\n"
    "    if (t >= st.t + reach) break;\n"
    "    float v = texture2D(tex, vec2(st.s, t)).r;\n"
    "    sum += v * v;\n"
    "  }\n"
    "  gl_FragColor = vec4(tint.rgb * sum, 1.0);\n"
    "}\n";

// The current context: GLX on X11, EGL elsewhere; null when there is none.
void* currentContext() {
  if (void* glx = reinterpret_cast<void*>(glXGetCurrentContext())) return glx;
  using EglCurrent = void* (*)();
  static EglCurrent egl = reinterpret_cast<EglCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"));
  return egl ? egl() : nullptr;
}

struct Program {
  GLuint id = 0;
  GLint tint = -1, tex = -1, rows = -1;
};

// One program per context (contexts that share objects would share one, but a program
// per context is always valid).
std::mutex g_programsMutex;
std::map<void*, Program> g_programs;

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  if (!s) return 0;
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(hwboard): %s\n\r", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

const Program* programForContext() {
  void* ctx = currentContext();
  if (!ctx) return nullptr;
  std::lock_guard<std::mutex> g(g_programsMutex);
  auto it = g_programs.find(ctx);
  if (it != g_programs.end() && it->second.id && glIsProgram(it->second.id)) return &it->second;
  Program p;
  GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
  if (vs && fs) {
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(p.id);
      p.id = 0;
    } else {
      p.tint = glGetUniformLocation(p.id, "tint");
      p.tex = glGetUniformLocation(p.id, "tex");
      p.rows = glGetUniformLocation(p.id, "rows");
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p.id) return nullptr;
  g_programs[ctx] = p;
  return &g_programs[ctx];
}

struct Tint {
  float r, g, b;
};

// The waveform component a texture of a tile shows: the tile stacks its parts from the
// bottom (part 0) up, and lays them side by side from the left in parade.
WaveComponent waveComponent(uint32_t drawType, uint32_t flags, uint32_t index, bool& single) {
  const bool rgb = (drawType & 0xFF) == 4;
  const bool onlyLuma = (flags & 2) != 0;
  single = onlyLuma || ((drawType & 0xFF) == 3 && (flags & 0x40000000u));
  if (single) return rgb && !onlyLuma ? kWaveG : kWaveY;
  const bool stacked = !(flags & 0x60000000u);
  const uint32_t k = stacked ? 2 - (index % 3) : index % 3;
  if (rgb) return k == 0 ? kWaveR : (k == 1 ? kWaveG : kWaveB);
  return k == 0 ? kWaveY : (k == 1 ? kWaveCb : kWaveCr);
}

Tint tintOf(WaveComponent c) {
  switch (c) {
    case kWaveR:
      return {1.0f, 0.3f, 0.3f};
    case kWaveG:
      return {0.3f, 1.0f, 0.3f};
    case kWaveB:
      return {0.4f, 0.5f, 1.0f};
    case kWaveCb:
      return {0.5f, 0.7f, 1.0f};
    case kWaveCr:
      return {1.0f, 0.55f, 0.55f};
    default:
      return {0.55f, 1.0f, 0.55f};
  }
}

// What each tile's textures last received, so a texture is filled once per image.
struct Filled {
  uint64_t frame = UINT64_MAX, generation = UINT64_MAX;
  uint32_t texture = 0;
  ImageKey key;
};
std::mutex g_filledMutex;
std::map<std::pair<void*, uint32_t>, Filled> g_filled;  // (context, quad * 4 + index)

// Spreads a dw x dh image over w x h by repeating its pixels (w >= dw, h >= dh).
template <typename P>
void spread(const std::vector<P>& src, uint32_t dw, uint32_t dh, uint32_t w, uint32_t h, std::vector<P>& out) {
  if (dw == w && dh == h) {
    out = src;
    return;
  }
  out.assign(static_cast<size_t>(w) * h, 0);
  if (dw == 0 || dh == 0) return;
  std::vector<uint32_t> col(w);
  for (uint32_t x = 0; x < w; ++x) col[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * dw / w);
  uint32_t lastRow = UINT32_MAX;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t row = static_cast<uint32_t>(static_cast<uint64_t>(y) * dh / h);
    P* to = out.data() + static_cast<size_t>(y) * w;
    if (row == lastRow) {
      std::copy(to - w, to, to);
      continue;
    }
    const P* from = src.data() + static_cast<size_t>(row) * dw;
    for (uint32_t x = 0; x < w; ++x) to[x] = from[col[x]];
    lastRow = row;
  }
}

// The images drawn at the tile's size (no larger than the texture), spread over the
// texture w x h.
void renderTileImage(const Frame& f, const ImageKey& key, const ImageContext& context, SlotImage& out) {
  const uint32_t dw = key.tileW ? std::min(key.tileW, key.w) : key.w;
  const uint32_t dh = key.tileH ? std::min(key.tileH, key.h) : key.h;
  out.w = key.w;
  out.h = key.h;
  out.sixteen = isAudioScope(key.drawType);
  if (!out.sixteen) {
    std::vector<uint32_t> px;
    if (key.drawType == 12)
      renderStatus(statusLines(f, context.counters), dw, dh, px);
    else
      renderIpTiming(key.flags, dw, dh, px);
    spread(px, dw, dh, key.w, key.h, out.px32);
    return;
  }
  std::vector<float> l, r;
  extractPair(f, key.pair, l, r);
  std::vector<uint16_t> px;
  switch (key.drawType) {
    case 130:
      renderGoniometer(l.data(), r.data(), l.size(), gonioMode(key.flags), dw, dh, key.intensity, px, key.tileW,
                       key.tileH);
      break;
    case 131:
      renderPhase(context.phase, dw, dh, px);
      break;
    case 132: {
      std::vector<uint32_t> bins;
      audioHistogram(l.data(), r.data(), l.size(), std::max<uint32_t>(2, dw & ~1u), bins, key.flags);
      renderAudioHistogram(bins, dw, dh, px, key.flags);
      break;
    }
    default:
      renderAudioWave(l.data(), r.data(), l.size(), dw, dh, px);
      break;
  }
  spread(px, dw, dh, key.w, key.h, out.px16);
}

}  // namespace

bool isAudioScope(uint32_t drawType) {
  return drawType == 130 || drawType == 131 || drawType == 132 || drawType == 0x40000;
}

bool tileImage(uint32_t drawType) {
  return isAudioScope(drawType) || framelessImage(drawType);
}

bool framelessImage(uint32_t drawType) {
  return drawType == 12 || drawType == 16;
}

uint32_t texturePixelType(uint32_t drawType) {
  switch (drawType) {
    case 130:
    case 131:
    case 132:
    case 0x40000:
    case 2:
    case 3:
    case 4:
    case 5:
      return GL_UNSIGNED_SHORT;
    default:
      return GL_UNSIGNED_BYTE;
  }
}

uint32_t neededFor(const ImageKey& key) {
  switch (key.drawType) {
    case 2:
      return kNeedVector;
    case 3:
    case 4:
    case 5: {
      bool single = false;
      const WaveComponent c = waveComponent(key.drawType, key.flags, key.index, single);
      if (c == kWaveY) return kNeedWaveY;
      return (c == kWaveCb || c == kWaveCr) ? kNeedWaveCbCr : kNeedWaveRGB;
    }
    case 6:
      return (key.flags & 0x40000000u) ? kNeedHistRGB : kNeedHistYCbCr;
    case 7:
      return kNeedChroma;
    default:
      return 0;
  }
}

bool renderImage(const Frame& f, const ScopeData& s, const ImageKey& key, SlotImage& out,
                 const ImageContext& context) {
  out.key = key;
  if (tileImage(key.drawType)) {
    renderTileImage(f, key, context, out);
    return true;
  }
  switch (key.drawType) {
    case 2: {
      out.sixteen = true;
      out.w = key.w;
      out.h = key.h;
      // Drawn at the size the tile shows it and spread over the texture: the tile samples
      // its texture at its own pixels, so a point of a texel or two in a larger image
      // fell between them and the bars' points vanished in a small tile.
      const uint32_t side = key.tileW && key.tileH ? vectorPlotSide(key.tileW, key.tileH) : 0;
      const uint32_t dw = side ? std::min(side, key.w) : key.w, dh = side ? std::min(side, key.h) : key.h;
      if (dw == key.w && dh == key.h) {
        renderVector(s, key.w, key.h, key.intensity, out.px16, &ScopePool::shared());
        return true;
      }
      std::vector<uint16_t> px;
      renderVector(s, dw, dh, key.intensity, px, &ScopePool::shared());
      spread(px, dw, dh, key.w, key.h, out.px16);
      return true;
    }
    case 3:
    case 4:
    case 5: {
      bool single = false;
      const WaveComponent c = waveComponent(key.drawType, key.flags, key.index, single);
      out.sixteen = true;
      out.w = key.w;
      out.h = key.h;
      // The codes fill the part of the tile's band that its graticule gives them.
      // Above 1920 columns the tile's mesh has half the picture's lines and samples every
      // other row of the texture: the image is made at half height with each row doubled,
      // or the codes that fell on the rows between would not be seen.
      const uint32_t fold = f.width > 1920 && key.h >= 2 ? 2 : 1;
      const uint32_t h = key.h / fold;
      const uint32_t rows = key.tileW && key.tileH
                                ? waveScaleRows(waveLayout(key.flags, key.drawType, key.tileW, key.tileH), h)
                                : 0;
      if (fold == 1) {
        renderWaveform(s, c, key.w, key.h, key.intensity, out.px16, &ScopePool::shared(), rows);
        return true;
      }
      std::vector<uint16_t> half;
      renderWaveform(s, c, key.w, h, key.intensity, half, &ScopePool::shared(), rows);
      out.px16.assign(static_cast<size_t>(key.w) * key.h, 0);
      for (uint32_t y = 0; y < h * fold; ++y)
        std::copy_n(half.data() + static_cast<size_t>(y / fold) * key.w, key.w,
                    out.px16.data() + static_cast<size_t>(y) * key.w);
      return true;
    }
    case 6: {
      const bool one = (key.flags & 2) != 0;
      const uint32_t band = 128;
      // One column per column of the tile's plot: a bar of one code stays a whole, bright
      // column instead of being filtered away to a faint half.
      out.w =
          key.tileW ? std::min<uint32_t>(std::max<uint32_t>(64, histogramPlotWidth(key.tileW)), 4096) : 1024;
      out.h = band * (one ? 1 : 3);
      renderHistogram(s, (key.flags & 0x40000000u) != 0, one, out.w, band, out.px32);
      return true;
    }
    case 7:
      out.w = out.h = std::min<uint32_t>(std::min(key.w, key.h), 1024);
      renderChromaticity(s, key.flags, key.intensity, out.w, out.px32);
      return true;
    case 1:
    case 8:  // the frame data view shows the picture under its table
    case 254:
      out.w = f.width;
      out.h = f.height;
      renderPicture(f, key.mode, out.px32);
      return true;
    default:
      return false;
  }
}

long fillTexture(Channel& ch, MEDIACMD* rec, std::unique_lock<std::mutex>& lock) {
  const uint32_t texture = rec->position, index = rec->videoMask, quad = rec->end;
  rec->position = 0;
  if (quad >= kSlots || index > 3) return -1;
  const Slot& slot = ch.slots[quad];
  const uint32_t type = slot.drawType == 0 ? 1 : slot.drawType;
  FramePtr f = ch.shown();
  if (!f && !framelessImage(type)) return 1;
  if (f) {
    rec->start = f->width;
    rec->end = f->height;
  }
  void* ctx = currentContext();
  if (!ctx || texture == 0 || texture == 0xFFFFFFFFu) return 1;
  const bool scope = (type >= 2 && type <= 5) || isAudioScope(type);

  glBindTexture(GL_TEXTURE_2D, texture);
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  const Program* prog = nullptr;
  if (scope) {
    prog = programForContext();
    if (!prog || tw <= 0 || th <= 0) return 1;
  }
  // Type 6 textures get their storage here; the others keep the tile's.
  if (type != 6 && (tw <= 0 || th <= 0)) return 1;
  // A tile that has not yet seen its new draw type still holds the old type's texture
  // (16-bit samples for a scope, 8-bit colour for a picture or text): filling it with the
  // other kind of image shows garbage until the tile makes its textures again.
  if (type != 6) {
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    const bool sixteenBit = texturePixelType(type) == GL_UNSIGNED_SHORT;
    const bool red16 = internal == GL_R16;
    if ((scope && !isAudioScope(type) && !red16) || (!sixteenBit && red16)) return 1;
  }

  ImageKey key;
  key.drawType = type;
  key.flags = slot.flags;
  key.index = index;
  key.w = static_cast<uint32_t>(tw);
  key.h = static_cast<uint32_t>(th);
  key.intensity = slot.intensity;
  key.mode = (type == 1 || type == 254) ? ch.displayMode : 0;
  key.pair = isAudioScope(type) ? ch.audioPair() : 0;
  if (tileImage(type) || (type >= 2 && type <= 6)) {
    key.tileW = slot.tileW;
    key.tileH = slot.tileH;
  }
  if (type == 6) key.w = key.h = 0;  // its size is the layer's own

  bool held = false;
  Filled last;
  {
    std::lock_guard<std::mutex> g(g_filledMutex);
    last = g_filled[{ctx, quad * 4 + index}];
  }
  // A held tile keeps what it shows.
  held = slot.hold && last.texture == texture && last.key.drawType == type;
  SlotImagePtr img = held ? nullptr : ch.latestImage(quad, key);
  if (!held && !img) return 1;  // none of this kind yet: the texture stays as it is
  const uint32_t flags = slot.flags;
  // The upload needs nothing of the channel's: its worker is not kept waiting meanwhile.
  lock.unlock();
  // Only an image the texture does not hold yet is uploaded.
  if (img && !(img->frame == last.frame && img->generation == last.generation && last.texture == texture &&
               last.key == key)) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (img->sixteen) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(img->w), static_cast<GLsizei>(img->h),
                      GL_RED, GL_UNSIGNED_SHORT, img->px16.data());
    } else if (type == 6) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(img->w), static_cast<GLsizei>(img->h), 0,
                   GL_BGRA, GL_UNSIGNED_BYTE, img->px32.data());
    } else {
      const GLsizei w = std::min<GLsizei>(tw, static_cast<GLsizei>(img->w));
      const GLsizei h = std::min<GLsizei>(th, static_cast<GLsizei>(img->h));
      glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(img->w));
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, img->px32.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::lock_guard<std::mutex> g(g_filledMutex);
    Filled& now = g_filled[{ctx, quad * 4 + index}];
    now.frame = img->frame;
    now.generation = img->generation;
    now.texture = texture;
    now.key = key;
  }
  if (scope) {
    bool single = false;
    const Tint tint =
        (type == 2 || isAudioScope(type)) ? Tint{0.55f, 1.0f, 0.55f}
                                          : tintOf(waveComponent(type, flags, index, single));
    glUseProgram(prog->id);
    if (prog->tex >= 0) glUniform1i(prog->tex, 0);
    if (prog->tint >= 0) glUniform4f(prog->tint, tint.r, tint.g, tint.b, 1.0f);
    // One sample per fragment until the tile says how many rows a line stands for.
    if (prog->rows >= 0) glUniform2f(prog->rows, 0.0f, 0.0f);
  } else {
    glUseProgram(0);
  }
  rec->position = 1;
  return 1;
}

}  // namespace hwb

int ymHwBoardCompileShaders(void) {
  return hwb::programForContext() ? 0 : -1;
}
