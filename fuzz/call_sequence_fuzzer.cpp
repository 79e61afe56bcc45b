// The whole add-on driven through the host by arbitrary sequences of Kodi's calls on a small
// render target: create, start, stop, audio blocks, frames, preset calls, setting changes,
// destroy, with injected failures and bad icons along the way. Every sequence must end with
// no live object left and COM starts and ends paired; the documented ranges must hold
// throughout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KodiHost.h"
#include "RenderTarget.h"
#include "d3dgl/testing.h"
#include "shaders/Scene.h"
#include "support/Leftovers.h"

namespace
{
namespace fs = std::filesystem;

// Each Init compiles both programs; more than a few per input only slows the search.
constexpr int initsPerInput = 3;
// The loop in run stops after this many operation bytes; input left over is ignored.
constexpr int callsPerInput = 96;

void require(bool condition)
{
  // abort works in builds with asserts compiled out, and the fuzzer records it as a crash with its
  // input.
  if (!condition)
    std::abort();
}

// Consumes the fuzzer's bytes front to back. Reads past the end give zeros or shorter results, so
// a sequence cut off anywhere still runs.
class Input
{
public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  bool empty() const { return size == 0; }
  std::uint8_t byte()
  {
    if (!size)
      return 0;
    --size;
    return *data++;
  }
  // Reinterprets the byte as signed, giving -128..127, so negative channel counts, sizes and
  // preset indices occur: byte 200 becomes -56.
  int small() { return static_cast<std::int8_t>(byte()); }
  // Big-endian: the bytes 00 00 AC 44 give 44100.
  int integer()
  {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | byte();
    return static_cast<int>(value);
  }
  // At most 23 characters, cut at the first zero byte. Without one, find returns npos and substr
  // keeps the whole string.
  std::string text()
  {
    std::string value;
    for (std::uint8_t length = byte() % 24; length > 0 && size > 0; --length)
      value += static_cast<char>(byte());
    return value.substr(0, value.find('\0'));
  }
  // The first byte asks for up to 255 * 8 = 2040 floats, capped by the whole floats that remain:
  // byte 3 asks for 24, but 40 bytes left give 10. The bits are copied raw, so NaN and infinities
  // reach the add-on.
  std::vector<float> samples()
  {
    std::vector<float> block(std::min<std::size_t>(byte() * 8u, size / sizeof(float)));
    if (!block.empty())
      std::memcpy(block.data(), data, block.size() * sizeof(float));
    data += block.size() * sizeof(float);
    size -= block.size() * sizeof(float);
    return block;
  }

private:
  const std::uint8_t* data;
  std::size_t size;
};

// The render target and package folders shared by all inputs. Package 0 is the real add-on; the
// others have no icon, the first half of the real icon, and plain text in place of an image.
struct Fixture
{
  Fixture() : target(16, 12)
  {
    const std::string icon = []
    {
      std::ifstream in(fs::path(ORVANE_ADDON_DIR) / "resources" / "icon.png", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    packages.push_back(ORVANE_ADDON_DIR);
    packages.push_back(package("missing", nullptr));
    const std::string truncated = icon.substr(0, icon.size() / 2);
    packages.push_back(package("truncated", &truncated));
    const std::string text = "not an image";
    packages.push_back(package("text", &text));
  }

  static std::string package(const std::string& name, const std::string* icon)
  {
    const fs::path folder = fs::temp_directory_path() / ("orvane-sequence-fuzz-" + name);
    fs::create_directories(folder / "resources");
    // The folder names are fixed, so an icon from an earlier run could still be there; a null icon
    // must leave none.
    fs::remove(folder / "resources" / "icon.png");
    if (icon)
      std::ofstream(folder / "resources" / "icon.png", std::ios::binary) << *icon;
    return folder.string();
  }

  host::RenderTarget target;
  std::vector<std::string> packages;
};

const char* const faultableCalls[] = {"D3DCompile",
                                      "CreateVertexShader",
                                      "CreatePixelShader",
                                      "CreateInputLayout",
                                      "CreateBuffer",
                                      "CoCreateInstance",
                                      "CreateTexture2D",
                                      "CreateShaderResourceView",
                                      "CreateSamplerState",
                                      "CreateBlendState",
                                      "CreateRasterizerState",
                                      "CreateDepthStencilState",
                                      "Map"};

// Every scene block the add-on uploads, checked as the layer unmaps it.
void checkScene(ID3D11Buffer*, const void* bytes, unsigned byteWidth)
{
  // The hook also sees buffers of other sizes; only those as large as Scene are read as one.
  if (byteWidth != sizeof(Scene))
    return;
  Scene scene;
  std::memcpy(&scene, bytes, sizeof(scene));
  // NaN fails both comparisons, so it is rejected along with values out of range.
  auto unit = [](float value) { return value >= 0.0f && value <= 1.0f; };
  for (float value : scene.audio)
    require(unit(value));
  for (const auto& entry : scene.memory)
    for (float value : entry)
      require(unit(value));
  require(unit(scene.transition[1]));
  for (float mode : {scene.screen[3], scene.transition[0]})
    require(mode >= 0.0f && mode <= 6.0f);
}

// Turns each byte into one host call, with further bytes as its arguments. The host is local, so
// it is gone when this returns, even if the input never asked for destroy.
void run(Fixture& fixture, Input& input)
{
  host::KodiHost host(ORVANE_ADDON_DIR);
  bool spanActive = false;
  int inits = 0;
  for (int call = 0; call < callsPerInput && !input.empty(); ++call)
  {
    const std::uint8_t op = input.byte();
    if (!host.created())
    {
      // Kodi makes no call into an add-on it has not created.
      host::InstanceProperties properties;
      // With no instance, the operation byte only selects the device: odd gives null, even the
      // shared target.
      properties.device = op & 1 ? nullptr : fixture.target.context();
      // The remainder keeps its sign, so positions span -7..7 and sizes -39..39. Creation must
      // succeed for all of them.
      properties.x = input.small() % 8;
      properties.y = input.small() % 8;
      properties.width = input.small() % 40;
      properties.height = input.small() % 40;
      host.addonPath = fixture.packages[input.byte() % fixture.packages.size()];
      require(host.create(properties) == ADDON_STATUS_OK);
      spanActive = false;
      continue;
    }
    switch (op % 16)
    {
    case 0:
      // Only a start outside an active span uses up the quota; restarts within a span stay
      // possible after it is spent.
      if (!spanActive && inits == initsPerInput)
        break;
      inits += spanActive ? 0 : 1;
      spanActive = true;
      {
        // Named values fix the order of the reads; as call arguments they could be evaluated in
        // any order, and one input would mean different calls under different compilers.
        const int channels = input.small();
        const int rate = input.integer();
        const int bits = input.small();
        host.start(channels, rate, bits);
      }
      break;
    case 1:
      host.stop();
      spanActive = false;
      break;
    case 2:
    case 3:
    {
      const std::vector<float> block = input.samples();
      // One time in eight the pointer is null while the length still claims the block's size.
      host.audioData(input.byte() % 8 == 0 ? nullptr : block.data(), block.size());
      break;
    }
    case 4:
    case 5: host.render(); break;
    case 6:
    {
      const int index = input.small();
      require(host.loadPreset(index) == (index >= 0 && index <= 6));
      break;
    }
    case 7: require(host.nextPreset()); break;
    case 8: require(host.prevPreset()); break;
    case 9:
    {
      const int before = host.activePreset();
      require(host.randomPreset());
      // A random pick must never land on the preset already showing.
      require(host.activePreset() != before);
      break;
    }
    case 10:
      host.lockPreset();
      host.isLocked();
      break;
    case 11:
    {
      const std::string name = input.byte() % 4 ? "preset" : input.text();
      host.changeSetting(name, input.text());
      break;
    }
    case 12: host.changeSetting("preset", input.small()); break;
    case 13:
    {
      const char* operation = faultableCalls[input.byte() % std::size(faultableCalls)];
      d3dgl::failCall(operation, 1 + input.byte() % 3);
      break;
    }
    // Creation picks its own package, so this path matters only while the present instance lives.
    case 14: host.addonPath = fixture.packages[input.byte() % fixture.packages.size()]; break;
    // spanActive may stay true here; the next create clears it before another start can run.
    default: host.destroy(); break;
    }
    if (host.created())
    {
      // Checked after every call made on a live instance, so a bad index is caught at the call
      // that caused it.
      const int active = host.activePreset();
      require(active >= 0 && active <= 6);
    }
  }
}

Fixture& fixture()
{
  static Fixture instance;
  return instance;
}
} // namespace

// Loads the add-on before the first input, so its coverage counters are known from the start,
// and keeps it loaded: the fuzzer's counters live in the library.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static host::KodiHost keepLoaded(ORVANE_ADDON_DIR);
  fixture();
  d3dgl::setConstantBufferHook(&checkScene);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Fixture& fixture = ::fixture();
  // Made before the run and queried after it, when the host is already destroyed.
  const Leftovers leftovers;
  Input input(data, size);
  run(fixture, input);
  // A fault armed but not yet triggered must not carry over into the next input.
  d3dgl::clearFaults();
  require(leftovers.text().empty());
  return 0;
}
