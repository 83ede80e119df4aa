#include "platform/linux/windows_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillimo {
namespace {

constexpr const char* kNames[48] = {
    "TLDE", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09", "AE10", "AE11",
    "AE12", "AD01", "AD02", "AD03", "AD04", "AD05", "AD06", "AD07", "AD08", "AD09", "AD10", "AD11",
    "AD12", "BKSL", "AC01", "AC02", "AC03", "AC04", "AC05", "AC06", "AC07", "AC08", "AC09", "AC10",
    "AC11", "AB01", "AB02", "AB03", "AB04", "AB05", "AB06", "AB07", "AB08", "AB09", "AB10", "LSGT"};

// A keymap's main block from its unshifted keysyms in row order (48 of them),
// plus keys outside the block that must not matter.
std::vector<LayoutKey> Keymap(std::u32string_view level0, std::u32string_view level1 = {}) {
  std::vector<LayoutKey> keys = {{"ESC", 0xff1b, 0}, {"FK01", 0xffbe, 0}};
  for (size_t i = 0; i < level0.size() && i < 48; ++i) {
    keys.push_back({kNames[i], level0[i], i < level1.size() ? level1[i] : 0});
  }
  return keys;
}

const std::u32string kUs = U"`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./<";
const std::u32string kGb = U"`1234567890-=qwertyuiop[]#asdfghjkl;'zxcvbnm,./\\";
const std::u32string kDe = U"\uFE521234567890ß\uFE51qwertzuiopü+#asdfghjklöäyxcvbnm,.-<";
const std::u32string kFr = U"²&é\"'(-è_çà)=azertyuiop\uFE52$*qsdfghjklmùwxcvbn,;:!<";
// Russian: Cyrillic letters, digits and a few punctuation keys.
const std::u32string kRu = U"ё1234567890-=йцукенгшщзхъ\\фывапролджэячсмитьбю.<";
// Spanish, which the tables do not have: "+" on AD12, "-" on AB10.
const std::u32string kEs = U"º1234567890'¡qwertyuiop\uFE50+çasdfghjklñ\uFE51zxcvbnm,.-<";

TEST(WindowsLayoutsTest, RecognisesWindowsLayoutsAndPlacesTheirCodes) {
  struct Case {
    std::u32string level0;
    const char* name;
    std::vector<std::pair<int, const char*>> keys;  // vk -> key ("" for none)
  } cases[] = {
      {kUs,
       "US",
       {{186, "AC10"},
        {189, "AE11"},
        {219, "AD11"},
        {'Z', "AB01"},
        {'Y', "AD06"},
        {192, "TLDE"},
        {226, "LSGT"},
        {223, ""}}},
      {kGb, "United Kingdom", {{223, "TLDE"}, {222, "BKSL"}, {192, "AC11"}, {220, "LSGT"}}},
      // The codes as Windows' German table has them.
      {kDe,
       "German",
       {{186, "AD11"},
        {192, "AC10"},
        {222, "AC11"},
        {219, "AE11"},
        {221, "AE12"},
        {187, "AD12"},
        {191, "BKSL"},
        {220, "TLDE"},
        {189, "AB10"},
        {226, "LSGT"},
        {'Z', "AD06"},
        {'Y', "AB01"}}},
      {kFr,
       "French",
       {{186, "AD12"},
        {219, "AE11"},
        {189, ""},
        {'1', "AE01"},
        {'A', "AD01"},
        {'M', "AC10"},
        {190, "AB08"},
        {223, "AB10"},
        {'Z', "AD02"}}},
  };
  for (const Case& c : cases) {
    const LayoutKeys layout = LayoutKeys::Recognise(Keymap(c.level0), "xkb name");
    EXPECT_EQ(layout.Name(), c.name);
    for (const auto& [vk, key] : c.keys) {
      EXPECT_EQ(layout.KeyFor(vk), key) << c.name << " vk " << vk;
      if (*key) {
        EXPECT_EQ(layout.VirtualKeyFor(key), vk) << c.name << " " << key;
      }
    }
  }
}

TEST(WindowsLayoutsTest, EveryPlacedCodeComesBackFromItsKey) {
  for (const std::u32string& level0 : {kUs, kGb, kDe, kFr, kRu, kEs}) {
    const LayoutKeys layout = LayoutKeys::Recognise(Keymap(level0), "x");
    int placed = 0;
    for (int vk = 0; vk < 256; ++vk) {
      if (!LayoutKeys::DependsOnLayout(vk)) continue;
      const std::string_view key = layout.KeyFor(vk);
      if (key.empty()) continue;
      ++placed;
      EXPECT_EQ(layout.VirtualKeyFor(key), vk) << layout.Name() << " " << key;
    }
    EXPECT_GE(placed, 46) << layout.Name();
  }
}

TEST(WindowsLayoutsTest, AVariantWithAFewKeysChangedIsStillItsLayout) {
  std::u32string nodeadkeys = kDe;
  nodeadkeys[0] = '^';
  nodeadkeys[12] = 0xb4;  // acute
  EXPECT_EQ(LayoutKeys::Recognise(Keymap(nodeadkeys), "x").Name(), "German");
  // Four keys changed is another layout.
  nodeadkeys[23] = 'x';
  nodeadkeys[35] = 'y';
  EXPECT_EQ(LayoutKeys::Recognise(Keymap(nodeadkeys), "German (custom)").Name(), "German (custom)");
}

TEST(WindowsLayoutsTest, NonLatinLayoutsKeepEveryCodeAtItsUsPlace) {
  const LayoutKeys ru = LayoutKeys::Recognise(Keymap(kRu), "Russian");
  EXPECT_EQ(ru.Name(), "Russian");
  const LayoutKeys us;
  for (int vk = 0; vk < 256; ++vk) {
    if (LayoutKeys::DependsOnLayout(vk)) {
      EXPECT_EQ(ru.KeyFor(vk), us.KeyFor(vk)) << vk;
    }
  }
  EXPECT_EQ(ru.KeyFor('H'), "AC06");
}

TEST(WindowsLayoutsTest, OtherLatinLayoutsGoByLetterAndByTheFourCharacterCodes) {
  const LayoutKeys es = LayoutKeys::Recognise(Keymap(kEs), "Spanish");
  EXPECT_EQ(es.Name(), "Spanish");
  EXPECT_EQ(es.KeyFor(187), "AD12");  // "+"
  EXPECT_EQ(es.KeyFor(189), "AB10");  // "-"
  EXPECT_EQ(es.KeyFor(188), "AB08");
  EXPECT_EQ(es.KeyFor(186), "AC10");  // US place, still free
  EXPECT_EQ(es.KeyFor(191), "");      // its US place has "-"
  EXPECT_EQ(es.KeyFor('Q'), "AD01");

  // Letters go where they are; "+" found only shifted is found there.
  std::u32string moved = kUs;
  moved[13] = 'a';  // AD01
  moved[14] = 'q';  // AD02
  moved[26] = 'w';  // AC01
  moved[27] = 'z';  // AC02
  moved[37] = 's';  // AB01
  const LayoutKeys other = LayoutKeys::Recognise(Keymap(moved, U"~!@#$%^&*()_+"), "other");
  EXPECT_EQ(other.Name(), "other");
  EXPECT_EQ(other.KeyFor('A'), "AD01");
  EXPECT_EQ(other.KeyFor('Q'), "AD02");
  EXPECT_EQ(other.KeyFor('S'), "AB01");
  EXPECT_EQ(other.KeyFor(187), "AE12");  // "+" is its shifted character
}

TEST(WindowsLayoutsTest, AKeymapWithoutTheBlockIsUsByPositionAndCodesOutsideItAreNotLayouts) {
  const LayoutKeys none = LayoutKeys::Recognise({}, "");
  EXPECT_EQ(none.KeyFor('A'), "AC01");
  EXPECT_EQ(none.VirtualKeyFor("AC01"), 'A');
  EXPECT_EQ(none.VirtualKeyFor("ESC"), 0);
  for (int vk : {8, 13, 16, 96, 112, 160, 165, 173}) EXPECT_FALSE(LayoutKeys::DependsOnLayout(vk));
  for (int vk : {65, 90, 48, 57, 186, 192, 219, 223, 226}) {
    EXPECT_TRUE(LayoutKeys::DependsOnLayout(vk));
  }
}

TEST(WindowsLayoutsTest, NoKeyMessageNamesTheCodeAndTheLayout) {
  EXPECT_EQ(NoKeyMessage(189, "French"),
            "no key for virtual-key code 189 (Oem_Minus) on the layout French; not injected");
  // The layout is named only where the code depends on it and it has a name.
  EXPECT_EQ(MissingKeyMessage(189, "French"), NoKeyMessage(189, "French"));
  EXPECT_EQ(MissingKeyMessage(189, ""),
            "no key for virtual-key code 189 on this keyboard; not injected");
  EXPECT_EQ(MissingKeyMessage(173, "French"),
            "no key for virtual-key code 173 on this keyboard; not injected");
}

}  // namespace
}  // namespace quillimo
