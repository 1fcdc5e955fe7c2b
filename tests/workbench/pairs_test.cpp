// The workbench's text-to-bytes step without any window or toolkit: this
// program links the form unit and the portable layer only.
#include <gtest/gtest.h>

#include <vector>

#include "Main.h"

using namespace vcl;

namespace {

TEST(PairsToBytes, ConvertsPairsIntoTheAreaAndNeverPastIt) {
  std::vector<std::uint8_t> area(4, 0xEE);
  EXPECT_EQ(PairsToBytes("0aFf7", std::span(area.data(), 3)), 2u);
  EXPECT_EQ(area, (std::vector<std::uint8_t>{0x0A, 0xFF, 0xEE, 0xEE}));
  EXPECT_EQ(PairCount("ééé"), 1u);
  EXPECT_EQ(PairCount("\xff\xfe\xfd"), 1u);  // bytes that are not UTF-8 count one each
  EXPECT_THROW(PairsToBytes("00112233", std::span(area.data(), 3)), Exception);
  EXPECT_EQ(area[2], 0xEE) << "a refused text writes nothing";
  EXPECT_THROW(PairsToBytes("\xc3" "A", std::span(area.data(), 3)), EConvertError);
}

TEST(PairsToBytes, ErrorsNameTheFirstBadPairAsTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {"FF FF", "'0x F' n'est pas une valeur entière correcte"},
      {"0x12", "'0x0x' n'est pas une valeur entière correcte"},
      {"aé", "'0xaé' n'est pas une valeur entière correcte"},
  };
  std::vector<std::uint8_t> area(kInputCapacity);
  for (const auto& [text, message] : cases) {
    try {
      PairsToBytes(text, area);
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(Application, WithoutABackendInitializeRefusesClearly) {
  EXPECT_THROW(Application->Initialize(), Exception);
  EXPECT_FALSE(Application->Initialized());
}

}  // namespace
