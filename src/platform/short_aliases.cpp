// Short aliases of host names that are not DOS names, and the DOS names of a directory.
#include "platform/short_aliases.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.hpp"
#include "platform/dos.hpp"

namespace kv {
namespace fs = std::filesystem;

namespace {

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

char ascii_upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The first `limit` characters of a host name part that DOS takes, upper case. ASCII is read as
// it stands; from the first other byte on the rest is decoded from UTF-8.
std::string valid_chars(std::string_view host_bytes, std::size_t limit) {
  std::string out;
  auto take = [&](char c) {
    if (valid_dos_name_char(static_cast<unsigned char>(c))) out.push_back(ascii_upper_char(c));
  };
  for (std::size_t i = 0; i < host_bytes.size() && out.size() < limit; ++i) {
    if (static_cast<unsigned char>(host_bytes[i]) < 0x80) {
      take(host_bytes[i]);
      continue;
    }
    for (char c : utf8_to_cp437_dropping(host_bytes.substr(i))) {
      if (out.size() == limit) break;
      take(c);
    }
    break;
  }
  return out;
}

// A host name cut as long-name file systems cut it: leading dots off, the extension after the
// last dot. `base` is the raw host bytes before that dot: names sharing it share their number.
struct AliasParts {
  std::string_view base;  // raw host bytes
  std::string prefix;     // valid characters of the base, upper case, at most six
  std::string ext;        // valid characters of the extension, upper case, at most three
};

AliasParts alias_parts(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::size_t dot = name.rfind('.');
  AliasParts a;
  a.base = name.substr(0, dot);
  a.prefix = valid_chars(a.base, 6);
  if (dot != std::string_view::npos) a.ext = valid_chars(name.substr(dot + 1), 3);
  return a;
}

// FNV-1a over the base's bytes with ASCII letters upper-cased, so that "x.DBF" and "X.dbt" get
// the same number and a memo file keeps the number of its data file.
std::uint64_t base_hash(std::string_view base) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : base) {
    h ^= static_cast<unsigned char>(ascii_upper_char(c));
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64's finaliser
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Numbers of width 1-4, 5, 6 and 7 digits: a few tries in each band, then every 7-digit number.
struct Band {
  std::uint32_t low, high;
};
constexpr Band bands[] = {{1, 9999}, {10000, 99999}, {100000, 999999}, {1000000, 9999999}};
constexpr int tries_per_band = 16;

std::uint32_t candidate(std::uint64_t hash, int band, int attempt) {
  const Band b = bands[band];
  std::uint64_t x = mix(hash + static_cast<std::uint64_t>(band * tries_per_band + attempt));
  return b.low + static_cast<std::uint32_t>(x % (b.high - b.low + 1));
}

std::string alias_name(const AliasParts& a, std::uint32_t number) {
  std::string digits = std::to_string(number);
  std::size_t room = 7 - digits.size();
  std::string out = a.prefix.substr(0, std::min<std::size_t>(room, a.prefix.size()));
  out += '~';
  out += digits;
  if (!a.ext.empty()) out += "." + a.ext;
  return out;
}

}  // namespace

namespace {

// The DOS names, and which of the names are aliases.
std::vector<std::string> assign_names(const std::vector<std::string>& hosts,
                                      std::vector<bool>& aliased) {
  std::vector<std::string> names(hosts.size());
  aliased.assign(hosts.size(), false);
  std::unordered_set<std::string> taken;
  taken.reserve(hosts.size() * 2);
  // Valid 8.3 names: the exact upper-case spelling owns its name, else the smallest host name
  // (byte order) of those equal ignoring case; the others take aliases.
  std::unordered_map<std::string, std::size_t> owner;  // DOS name -> host index
  std::vector<std::size_t> need_alias;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    auto dos = dos_short_name(hosts[i]);
    if (!dos) {
      need_alias.push_back(i);
      continue;
    }
    auto [it, fresh] = owner.emplace(*dos, i);
    if (fresh) continue;
    const std::string exact = cp437_to_utf8(*dos);
    const std::string& held = hosts[it->second];
    bool better = hosts[i] == exact || (held != exact && hosts[i] < held);
    need_alias.push_back(better ? it->second : i);
    if (better) it->second = i;
  }
  for (const auto& [dos, i] : owner) {
    names[i] = dos;
    taken.insert(dos);
  }

  // Aliases, one base at a time in byte order of the bases (then of the host names). Every name
  // of a base takes the same number when it can: the first number whose aliases are all free.
  // Two names of one base with the same extension letters go into separate passes.
  struct Pending {
    std::size_t index;
    AliasParts parts;
  };
  std::vector<Pending> pending;
  pending.reserve(need_alias.size());
  for (std::size_t i : need_alias) pending.push_back({i, alias_parts(hosts[i])});
  // Sorted on the bytes of the base, then of the host name; the first eight bytes of the base
  // as one big-endian number settle most comparisons without touching the strings.
  struct Key {
    std::uint64_t head;
    const Pending* p;
  };
  std::vector<Key> keys;
  keys.reserve(pending.size());
  for (const Pending& p : pending) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < p.parts.base.size() ? static_cast<unsigned char>(p.parts.base[k]) : 0u);
    keys.push_back({head, &p});
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    int c = a.p->parts.base.compare(b.p->parts.base);
    return c != 0 ? c < 0 : hosts[a.p->index] < hosts[b.p->index];
  });
  std::vector<const Pending*> order;
  order.reserve(keys.size());
  for (const Key& k : keys) order.push_back(k.p);
  std::vector<const Pending*> pass;
  std::vector<const Pending*> later;
  auto assign = [&](const std::vector<const Pending*>& members) {
    const std::uint64_t h = base_hash(members.front()->parts.base);
    auto all_free = [&](std::uint32_t n) {
      for (const Pending* p : members)
        if (taken.count(alias_name(p->parts, n))) return false;
      return true;
    };
    auto take = [&](std::uint32_t n) {
      for (const Pending* p : members) {
        aliased[p->index] = true;
        names[p->index] = alias_name(p->parts, n);
        taken.insert(names[p->index]);
      }
    };
    for (int band = 0; band < 4; ++band)
      for (int attempt = 0; attempt < tries_per_band; ++attempt) {
        std::uint32_t n = candidate(h, band, attempt);
        if (all_free(n)) return take(n);
      }
    // Only a directory with millions of names sharing their first characters comes this far.
    const Band last = bands[3];
    const std::uint32_t span = last.high - last.low + 1;
    const auto start = static_cast<std::uint32_t>(h % span);
    for (std::uint32_t k = 0; k < span; ++k) {
      std::uint32_t n = last.low + (start + k) % span;
      if (all_free(n)) return take(n);
    }
  };
  std::vector<const Pending*> rest;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && order[j]->parts.base == order[i]->parts.base) ++j;
    if (j == i + 1) {  // the usual case: a base of one name
      pass.assign(1, order[i]);
      assign(pass);
      i = j;
      continue;
    }
    rest.assign(order.begin() + static_cast<std::ptrdiff_t>(i),
                order.begin() + static_cast<std::ptrdiff_t>(j));
    while (!rest.empty()) {
      pass.clear();
      later.clear();
      for (const Pending* p : rest) {
        bool clash = std::any_of(pass.begin(), pass.end(),
                                 [&](const Pending* q) { return q->parts.ext == p->parts.ext; });
        (clash ? later : pass).push_back(p);
      }
      assign(pass);
      rest.swap(later);
    }
    i = j;
  }
  return names;
}

}  // namespace

std::vector<std::string> dos_names_of(const std::vector<std::string>& hosts) {
  std::vector<bool> aliased;
  return assign_names(hosts, aliased);
}

DirectoryNames DirectoryNames::of(std::vector<std::string> hosts) {
  DirectoryNames d;
  std::vector<bool> aliased;
  std::vector<std::string> dos = assign_names(hosts, aliased);
  d.entries_.resize(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    DirectoryEntryName& e = d.entries_[i];
    e.hidden = !hosts[i].empty() && hosts[i].front() == '.';
    e.alias = aliased[i];
    e.dos = std::move(dos[i]);
    e.host = std::move(hosts[i]);
  }
  return d;
}

DirectoryNames DirectoryNames::read(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  // readdir itself: a directory iterator builds a whole path for every entry.
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    ec.assign(errno, std::generic_category());
    return DirectoryNames{};
  }
  std::vector<std::string> hosts;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name != "." && name != "..") hosts.emplace_back(name);
  }
  if (errno != 0) ec.assign(errno, std::generic_category());
  ::closedir(d);
  if (ec) return DirectoryNames{};
  return of(std::move(hosts));
}

// One lookup per directory read: a scan costs less than building an index.
const DirectoryEntryName* DirectoryNames::find_dos(std::string_view dos_name) const {
  const std::string want = ascii_upper(dos_name);
  for (const auto& e : entries_)
    if (e.dos == want) return &e;
  return nullptr;
}

const DirectoryEntryName* DirectoryNames::find_host(std::string_view host_name) const {
  for (const auto& e : entries_)
    if (e.host == host_name) return &e;
  return nullptr;
}

}  // namespace kv
