// Unit FMain: the test client's window, TFMain, its binding to the decoder
// library by file name and export names, and its decode action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Morvela.h"
#include "loading/dynamic_library.h"
#include "vcl/vcl.h"

class TFMain : public vcl::TForm {
 public:  // the controls and handlers, as the designer declares them
  vcl::TEdit* eInput = nullptr;
  vcl::TButton* BPUnZip = nullptr;
  vcl::TEdit* eOutput = nullptr;
  void BPUnZipClick(vcl::TObject* Sender);
  void FormCreate(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);

  explicit TFMain(vcl::TComponent* Owner);
};

extern TFMain* FMain;

// The binding to the library, one set per process. All null at start; only
// FormCreate writes them, and nothing clears them.
extern HMODULE LibraryHandle;
extern MorvelaInitializationFn InitializationEntry;
extern MorvelaUnZipFn UnZipEntry;
extern MorvelaFinalizationFn FinalizationEntry;

// The library's module file name, given to LoadLibraryA without a directory.
inline constexpr char kLibraryFileName[] = "Morvela.dll";

// The input bytes of one decode: 64 bytes, from at most 128 digits.
inline constexpr std::size_t kInputCapacity = 64;
// The samples asked for in one decode, and the room for them (one byte each).
inline constexpr std::uint16_t kWantedSamples = 512;
inline constexpr std::size_t kSampleAreaSize = 1024;

// The dialogue texts.
inline constexpr char kNotLoadedText[] = "Les fonctions de la Dll n'ont pas été chargées";
inline constexpr char kNoDataText[] = "Il n'y a pas de données à décompresser";
inline constexpr char kCutText[] =
    "Le texte dépasse 128 chiffres hexadécimaux : seuls les 64 premiers octets ont été décompressés";

// What the text of eInput gives as input bytes.
struct TInputBytes {
  std::uint16_t Length = 0;  // bytes written to the area
  bool Cut = false;          // the text held a further pair that found no room
};

// Converts the leading pairs of hexadecimal digits of Text (either case, first
// digit high) into Area, stopping at the first pair that is not two digits, at
// a last unpaired digit, or when Area is full. Never writes past Area.
TInputBytes TextToInputBytes(std::string_view Text, std::span<std::uint8_t> Area);
