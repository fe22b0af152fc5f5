// Fuzz target: any text as a key script gives keys or a one-line refusal; the keys written back
// as a script (<#N>, <0;N>, lock states) read as the same keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/headless_console.hpp"
#include "platform/keys.hpp"

namespace {

std::string as_script(const std::vector<kv::ScriptItem>& items) {
  using K = kv::ScriptItem::Kind;
  std::string out;
  for (const auto& it : items) {
    switch (it.kind) {
      case K::caps_on: out += "<CapsOn>"; break;
      case K::caps_off: out += "<CapsOff>"; break;
      case K::num_on: out += "<NumOn>"; break;
      case K::num_off: out += "<NumOff>"; break;
      case K::refused: out += "\U0001F600"; break;  // a character no code page here has
      case K::key:
        if (it.key == kv::keys::character && it.character != 0) {  // a letter of another code page
          kv::append_utf8(out, it.character);
          break;
        }
        out += it.key < 256 ? "<#" + std::to_string(it.key) + ">" : "<0;" + std::to_string(it.key >> 8) + ">";
        break;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kv::ScriptItem> items;
  try {
    items = kv::parse_key_script(text, kv::keys::quit);
  } catch (const kv::KeyScriptError& e) {
    if (e.message.empty() || e.message.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  for (const auto& it : items)
    if (it.kind == kv::ScriptItem::Kind::key && it.key >= 256 && (it.key & 0xFF) != 0) __builtin_trap();
  std::vector<kv::ScriptItem> back;
  try {
    back = kv::parse_key_script(as_script(items), kv::keys::quit);
  } catch (const kv::KeyScriptError&) {
    __builtin_trap();
  }
  if (back.size() != items.size()) __builtin_trap();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (back[i].kind != items[i].kind || back[i].key != items[i].key ||
        back[i].character != items[i].character)
      __builtin_trap();
  return 0;
}
