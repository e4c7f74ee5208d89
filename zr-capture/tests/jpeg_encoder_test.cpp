#include "zr/capture/jpeg_encoder.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "frame_fixture.hpp"

namespace zr::capture {
namespace {

using test::TestFrame;

// A picture with gradients and hard edges, like a desktop.
TestFrame desktop_like(std::uint32_t w, std::uint32_t h) {
  TestFrame frame(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = frame.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = ((x / 40 + y / 40) % 2) ? 200 : 60;
      p[3] = 0xFF;
    }
  }
  return frame;
}

struct Decoded {
  int width = 0, height = 0, subsampling = -1;
  Bytes bgrx;
};

Decoded decode(const Bytes& jpeg) {
  Decoded out;
  tjhandle handle = tjInitDecompress();
  int colorspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &out.width, &out.height, &out.subsampling,
                          &colorspace) == 0) {
    out.bgrx.resize(std::size_t(out.width) * out.height * 4);
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.bgrx.data(), out.width, 0, out.height, TJPF_BGRX,
                      TJFLAG_ACCURATEDCT) != 0) {
      out.bgrx.clear();
    }
  }
  tjDestroy(handle);
  return out;
}

// Marker segments before the scan: marker → payloads (in order).
std::multimap<int, Bytes> segments(const Bytes& jpeg) {
  std::multimap<int, Bytes> found;
  std::size_t i = 2;  // after SOI
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const int marker = jpeg[i + 1];
    const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    found.emplace(marker, Bytes(jpeg.begin() + i + 4, jpeg.begin() + std::min(jpeg.size(), i + 2 + length)));
    if (marker == 0xDA) break;  // start of scan
    i += 2 + length;
  }
  return found;
}

double psnr(const Bytes& a, const TestFrame& frame, const DirtyRect& r) {
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < r.h; ++y) {
    for (std::uint32_t x = 0; x < r.w; ++x) {
      const std::uint8_t* src = const_cast<TestFrame&>(frame).pixel(r.x + x, r.y + y);
      const std::uint8_t* dst = a.data() + (std::size_t(y) * r.w + x) * 4;
      for (int c = 0; c < 3; ++c, ++n) sum += std::pow(double(src[c]) - double(dst[c]), 2);
    }
  }
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

TEST(EncodeRectJpeg, DecodesToTheRectangle) {
  const TestFrame frame = desktop_like(1366, 768);
  struct Case {
    DirtyRect rect;
    std::uint8_t quality;
    int subsampling;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1366, 768}, 70, TJSAMP_420},
      {{1344, 704, 22, 64}, 70, TJSAMP_420},
      {{64, 128, 192, 64}, 89, TJSAMP_420},
      {{64, 128, 192, 64}, 90, TJSAMP_444},
      {{0, 0, 128, 64}, 95, TJSAMP_444},
      {{5, 7, 1, 1}, 0, TJSAMP_420},
      {{0, 0, 64, 64}, 255, TJSAMP_444},
  };
  for (const Case& c : cases) {
    const Bytes jpeg = encode_rect_jpeg(frame.view(), c.rect, c.quality);
    ASSERT_FALSE(jpeg.empty()) << c.rect.w << "x" << c.rect.h;
    const Decoded decoded = decode(jpeg);
    EXPECT_EQ(decoded.width, int(c.rect.w));
    EXPECT_EQ(decoded.height, int(c.rect.h));
    EXPECT_EQ(decoded.subsampling, c.subsampling) << "quality " << int(c.quality);
    ASSERT_FALSE(decoded.bgrx.empty());
    if (c.quality >= 70 && c.rect.w >= 16) {
      EXPECT_GT(psnr(decoded.bgrx, frame, c.rect), 30.0) << "quality " << int(c.quality);
    }
  }
}

TEST(EncodeRectJpeg, IsBaselineJfifWithStandardTables) {
  const TestFrame frame = desktop_like(256, 128);
  const Bytes jpeg = encode_rect_jpeg(frame.view(), {0, 0, 256, 128}, 70);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

  const auto found = segments(jpeg);
  ASSERT_EQ(found.count(0xE0), 1u);
  EXPECT_EQ(Bytes(found.find(0xE0)->second.begin(), found.find(0xE0)->second.begin() + 5),
            (Bytes{'J', 'F', 'I', 'F', 0}));
  EXPECT_EQ(found.count(0xC0), 1u);  // baseline sequential
  for (int marker : {0xC1, 0xC2, 0xC9, 0xCA, 0xDD}) EXPECT_EQ(found.count(marker), 0u) << marker;

  // Annex K luminance DC table: class 0, id 0, code counts 0 1 5 1 1 1 1 1 1 0 …
  bool standard_dc = false;
  for (auto [it, end] = found.equal_range(0xC4); it != end; ++it) {
    const Bytes& dht = it->second;
    const Bytes counts(dht.begin() + 1, dht.begin() + 17);
    if (dht[0] == 0x00) standard_dc = counts == Bytes{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  }
  EXPECT_TRUE(standard_dc);
}

TEST(EncodeRectJpeg, QuantizationFollowsQuality) {
  const TestFrame frame = desktop_like(64, 64);
  // First luminance entry (16 in the standard table) scaled as the reference encoder does.
  const std::vector<std::pair<int, int>> cases = {{1, 255}, {10, 80}, {50, 16}, {70, 10}, {75, 8}, {100, 1}};
  for (auto [quality, expected] : cases) {
    const Bytes jpeg = encode_rect_jpeg(frame.view(), {0, 0, 64, 64}, std::uint8_t(quality));
    const auto found = segments(jpeg);
    ASSERT_NE(found.find(0xDB), found.end());
    const Bytes& dqt = found.find(0xDB)->second;
    EXPECT_EQ(dqt[0], 0x00);  // 8-bit table 0
    EXPECT_EQ(int(dqt[1]), expected) << "quality " << quality;
  }
  EXPECT_EQ(encode_rect_jpeg(frame.view(), {0, 0, 64, 64}, 0), encode_rect_jpeg(frame.view(), {0, 0, 64, 64}, 1));
  EXPECT_EQ(encode_rect_jpeg(frame.view(), {0, 0, 64, 64}, 200),
            encode_rect_jpeg(frame.view(), {0, 0, 64, 64}, 100));
}

TEST(EncodeRectJpeg, RefusesRectanglesItCannotEncode) {
  const TestFrame frame = desktop_like(128, 64);
  const std::vector<DirtyRect> cases = {
      {0, 0, 0, 64}, {0, 0, 64, 0}, {-1, 0, 64, 64}, {0, -1, 64, 64}, {100, 0, 64, 64},
      {0, 10, 64, 64}, {0, 0, 129, 1}, {INT32_MAX, 0, 1, 1},
  };
  for (const DirtyRect& r : cases) {
    EXPECT_TRUE(encode_rect_jpeg(frame.view(), r, 70).empty()) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
  const CapturedFrame short_frame{ByteView(frame.data).first(16), 128, 64};
  EXPECT_TRUE(encode_rect_jpeg(short_frame, {0, 0, 1, 1}, 70).empty());
}

TEST(EncodeRectJpeg, SidesAboveTheJpegLimitGiveNothing) {
  TestFrame wide(65536, 1);
  EXPECT_TRUE(encode_rect_jpeg(wide.view(), {0, 0, 65536, 1}, 70).empty());
  EXPECT_TRUE(encode_rect_jpeg(wide.view(), {0, 0, 65535, 1}, 70).empty());  // beyond libjpeg's 65500
  EXPECT_FALSE(encode_rect_jpeg(wide.view(), {0, 0, 65500, 1}, 70).empty());
}

TEST(EncodeRectJpeg, TurboEnvironmentVariablesChangeNothing) {
  const TestFrame frame = desktop_like(320, 200);
  const Bytes plain = encode_rect_jpeg(frame.view(), {0, 0, 320, 200}, 70);
  const char* names[] = {"TJ_OPTIMIZE", "TJ_PROGRESSIVE", "TJ_ARITHMETIC", "TJ_RESTART"};
  for (const char* name : names) setenv(name, "1", 1);
  const Bytes with_env = encode_rect_jpeg(frame.view(), {0, 0, 320, 200}, 70);
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(plain, with_env);
}

}  // namespace
}  // namespace zr::capture
