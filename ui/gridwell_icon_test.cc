#include "ui/gridwell_icon.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace quillimo {
namespace {

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The picture as it is meant to be, kept apart from the generator's copy:
// fields with inclusive bounds, black elsewhere.
struct Field {
  Rgb colour;
  int x0, x1, y0, y1;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlue{0, 0, 255},
    kYellow{255, 255, 0}, kGreen{0, 191, 0};
constexpr Field kFields[] = {
    {kRed, 1, 6, 1, 7},       {kWhite, 8, 30, 1, 7},    {kWhite, 1, 6, 9, 30},
    {kWhite, 8, 25, 9, 23},   {kBlue, 27, 30, 9, 13},   {kWhite, 27, 30, 15, 30},
    {kYellow, 8, 19, 25, 30}, {kGreen, 21, 25, 25, 30},
};

Rgb Expected(int x, int y) {
  for (const Field& f : kFields) {
    if (x >= f.x0 && x <= f.x1 && y >= f.y0 && y <= f.y1) return f.colour;
  }
  return kBlack;
}

int PngHandlerCount() {
  int count = 0;
  for (const wxObject* node : wxImage::GetHandlers()) {
    if (static_cast<const wxImageHandler*>(node)->GetType() == wxBITMAP_TYPE_PNG) ++count;
  }
  return count;
}

class GridwellIconTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { wx_ = std::make_unique<wxInitializer>(); }
  static void TearDownTestSuite() { wx_.reset(); }
  static std::unique_ptr<wxInitializer> wx_;
};
std::unique_ptr<wxInitializer> GridwellIconTest::wx_;

TEST_F(GridwellIconTest, DataIsAnRgbaPngWithEightBitsPerChannel) {
  const std::span<const unsigned char> data = GetGridwellData();
  ASSERT_GT(data.size(), 33u);
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), data.begin()));
  // IHDR comes first: width, height (big-endian), bit depth, colour type.
  EXPECT_EQ(std::string(data.begin() + 12, data.begin() + 16), "IHDR");
  EXPECT_EQ(std::make_tuple(data[18], data[19], data[22], data[23]), std::make_tuple(0, 32, 0, 32));
  EXPECT_EQ(data[24], 8) << "bit depth";
  EXPECT_EQ(data[25], 6) << "colour type: RGB with alpha";
}

TEST_F(GridwellIconTest, DecodesToTheGridEveryPixelOpaque) {
  const wxImage image = GetGridwellImage();
  ASSERT_TRUE(image.IsOk());
  ASSERT_EQ(image.GetWidth(), 32);
  ASSERT_EQ(image.GetHeight(), 32);
  // The decoder drops an alpha channel in which every pixel is opaque, so a
  // channel that survives must hold a pixel that is not.
  EXPECT_FALSE(image.HasMask());
  if (image.HasAlpha()) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) EXPECT_EQ(image.GetAlpha(x, y), 255) << "x " << x << " y " << y;
    }
  }
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Rgb got{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
      const Rgb want = Expected(x, y);
      if (got != want && ++wrong <= 10) {
        ADD_FAILURE() << "x " << x << " y " << y << ": got " << int(got.r) << "," << int(got.g)
                      << "," << int(got.b) << " want " << int(want.r) << "," << int(want.g) << ","
                      << int(want.b);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels off the grid";
}

TEST_F(GridwellIconTest, RegistersThePngHandlerOnce) {
  wxImage::CleanUpHandlers();
  ASSERT_EQ(PngHandlerCount(), 0);
  EXPECT_TRUE(GetGridwellImage().IsOk());
  EXPECT_TRUE(GetGridwellImage().IsOk());
  EXPECT_EQ(PngHandlerCount(), 1);
}

TEST_F(GridwellIconTest, BitmapAndIconCarryThePicture) {
  const wxBitmap bitmap = GetGridwellBitmap();
  ASSERT_TRUE(bitmap.IsOk());
  EXPECT_EQ(bitmap.GetSize(), wxSize(32, 32));
  const wxIcon icon = GetGridwellIcon();
  ASSERT_TRUE(icon.IsOk());
  EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
  // The icon's pixels survive the copy: it is the same picture, not just its size.
  const wxImage back = wxBitmap(icon).ConvertToImage();
  ASSERT_TRUE(back.IsOk());
  for (const auto& [x, y] : {std::pair{3, 3}, {20, 4}, {28, 10}, {10, 27}, {23, 27}, {0, 0}}) {
    const Rgb want = Expected(x, y);
    EXPECT_EQ((Rgb{back.GetRed(x, y), back.GetGreen(x, y), back.GetBlue(x, y)}), want)
        << "x " << x << " y " << y;
  }
}

TEST_F(GridwellIconTest, WithoutTheProgramsIconResourceTheBundleIsTheEmbeddedPicture) {
  // This test program links none of quillimo.exe's resources: the lookup
  // fails quietly and the one embedded picture stands in.
  const wxIconBundle icons = GetGridwellIcons();
  ASSERT_EQ(icons.GetIconCount(), 1u);
  EXPECT_EQ(icons.GetIconByIndex(0).GetSize(), wxSize(32, 32));
}

}  // namespace
}  // namespace quillimo
