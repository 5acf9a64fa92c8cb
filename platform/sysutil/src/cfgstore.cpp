// Configuration store.
//
// File format of the store (instance -1):
//   # Orlivex configuration store
//   [QEL\Internal0]
//   D VideoType=2
//   S ClipFile=/home/x/clips.log
// Keys, names and values are percent-encoded for control bytes, '%' and '=', so any
// string value survives a save and reload. Files opened with ymCFGOpen are plain INI
// files ("[section]", "name=value") whose values have no type: they read as strings
// or, when they hold a number, as 32-bit values.

#include "ymcfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "userdirs.h"

namespace {

const char* const kHeader = "# Orlivex configuration store";

enum class Type { Dword, String, Untyped };

// The type decides which member counts: Dword uses dword, while String and Untyped use text.
struct Value {
  std::string name;  // as first written
  Type type = Type::Untyped;
  uint32_t dword = 0;
  std::string text;
};

// The values keep the order in which their names were added, and ymCFGGetNext indexes them
// directly. Adding a value may move the others, so a Value pointer holds only until the next one
// is added to the same key.
struct Key {
  std::string path;  // as first written
  std::vector<Value> values;
};

std::string lower(const std::string& s) {
  std::string r = s;
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

// Key paths compare without case and without trailing separators, as a registry does.
std::string normKey(const char* key) {
  std::string k = key ? key : "";
  while (!k.empty() && (k.back() == '\\' || k.back() == '/')) k.pop_back();
  return lower(k);
}

// Escapes the bytes that have a meaning in the file: a control byte could break the line, '=' ends
// the name and brackets mark a section. '%' is escaped too, so decode can tell it from an escape:
// "a=b" becomes "a%3Db" and "50%" becomes "50%25".
std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned matters here: a UTF-8 byte of 0x80 or more would be negative as a signed char, pass
  // the control byte test and index hex below its start.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it stays as it is, so a hand-written "100%" reads unchanged.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
      out += static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The whole text must be one number. Base 0 takes "0x10" as 16 and "010" as 8. The range covers
// signed and unsigned words: "-1" gives 4294967295, while "4294967296" is refused. On failure out
// is left untouched.
bool parseNumber(const std::string& text, uint32_t* out) {
  std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an older error would make a good number fail.
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 0);
  if (errno != 0 || end == t.c_str() || *end != '\0') return false;
  if (v < INT32_MIN || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// One configuration file held in memory. It has no lock of its own: once a store is in g_stores,
// its users hold g_mutex.
class Store {
 public:
  std::string file;
  bool typed = true;  // our own format; false for plain INI files
  // Set when a write changes a type or a value; save does nothing while it is clear.
  bool dirty = false;

  // Looks up by the normalized path, so "QEL\Internal0\" and "qel\internal0" are one key; a null
  // key is the root. The pointer stays valid while other keys are added, because std::map does not
  // move its elements.
  Key* findKey(const char* key, bool create) {
    std::string n = normKey(key);
    auto it = keys_.find(n);
    if (it != keys_.end()) return &it->second;
    if (!create) return nullptr;
    std::string path = key ? key : "";
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    Key& k = keys_[n];
    k.path = path;
    return &k;
  }

  // Accepts a null k, so a failed findKey can be passed straight in. A created value starts as
  // Untyped and empty; the caller sets its type and content.
  static Value* findValue(Key* k, const char* name, bool create) {
    if (!k) return nullptr;
    std::string n = lower(name ? name : "");
    for (auto& v : k->values)
      if (lower(v.name) == n) return &v;
    if (!create) return nullptr;
    k->values.push_back(Value{name ? name : "", Type::Untyped, 0, {}});
    return &k->values.back();
  }

  // A key without values does not count by itself: load creates the root key in any case, and
  // serialize leaves empty keys out.
  bool hasKey(const char* key) {
    Key* k = findKey(key, false);
    return (k && !k->values.empty()) || hasSubKey(key);
  }

  bool hasSubKey(const char* key) const {
    // The added separator keeps siblings apart: "qel" matches "qel\internal0" but not "qel2".
    std::string prefix = normKey(key) + "\\";
    for (auto& [n, k] : keys_)
      if (n.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  // Missing or unreadable files give an empty store; only a failed save is an error.
  bool load() {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool first = true;
    // Lines before the first section belong to the root key.
    Key* cur = findKey("", true);
    while (std::getline(in, line)) {
      // getline leaves the '\r' of a CRLF line in place, and the header comparison below would
      // fail on it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (first) {
        // The first line alone decides the format. When it is not the header it is already
        // content, so it goes on to be parsed.
        typed = (line == kHeader);
        first = false;
        if (typed) continue;
      }
      std::string t = trim(line);
      if (t.empty() || t[0] == '#' || t[0] == ';') continue;
      if (t[0] == '[' && t.back() == ']') {
        // A section that appears twice continues the same key.
        cur = findKey(decode(t.substr(1, t.size() - 2)).c_str(), true);
        continue;
      }
      Type type = Type::Untyped;
      std::string body = t;
      // Only the store's own format has type marks; in a plain file "S x=1" is a value named "S
      // x".
      if (typed && t.size() > 2 && t[1] == ' ' && (t[0] == 'D' || t[0] == 'S')) {
        type = t[0] == 'D' ? Type::Dword : Type::String;
        body = t.substr(2);
      }
      size_t eq = body.find('=');
      if (eq == std::string::npos) continue;
      std::string name = decode(typed ? body.substr(0, eq) : trim(body.substr(0, eq)));
      // Trimming comes before decoding, so an encoded tab (%09) at the edge of a value is kept.
      std::string text = decode(typed ? body.substr(eq + 1) : trim(body.substr(eq + 1)));
      // A repeated name finds the earlier value, so the last line wins.
      Value* v = findValue(cur, name.c_str(), true);
      v->type = type;
      v->text.clear();
      if (type == Type::Dword) {
        if (!parseNumber(text, &v->dword)) v->dword = 0;
      } else {
        v->text = text;
      }
    }
    return true;
  }

  // In the store's own format an Untyped value is written with the S mark and so comes back as a
  // String.
  std::string serialize() const {
    std::ostringstream out;
    if (typed) out << kHeader << "\n";
    std::vector<const Key*> sorted;
    for (auto& [n, k] : keys_) sorted.push_back(&k);
    for (const Key* k : sorted) {
      if (k->values.empty()) continue;
      // The root's empty path sorts first in keys_, so its values can stand above all sections
      // without a section line, where load assigns them to the root again.
      if (!k->path.empty() || !typed) out << "[" << encode(k->path) << "]\n";
      for (auto& v : k->values) {
        if (!typed) {
          out << encode(v.name) << "="
              << (v.type == Type::Dword ? std::to_string(v.dword) : encode(v.text)) << "\n";
        } else if (v.type == Type::Dword) {
          out << "D " << encode(v.name) << "=" << v.dword << "\n";
        } else {
          out << "S " << encode(v.name) << "=" << encode(v.text) << "\n";
        }
      }
      out << "\n";
    }
    return out.str();
  }

  // Temporary file beside the target, then rename: a reader never sees half a file.
  bool save() {
    if (!dirty) return true;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos && !sysutil::makeDirs(file.substr(0, slash))) return false;
    // The process id keeps two processes that save the same store from writing into one temporary
    // file.
    std::string tmp = file + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    std::string data = serialize();
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fflush(f) == 0) && ok;
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file. Each step runs even after an earlier one failed, so the file is closed in
    // any case.
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
      std::remove(tmp.c_str());
      return false;
    }
    // Cleared only after the rename, so a failed save can be tried again.
    dirty = false;
    return true;
  }

  const std::map<std::string, Key>& keys() const { return keys_; }

 private:
  std::map<std::string, Key> keys_;
};

// Guards g_stores, g_nextInstance and the contents of the registered stores.
std::mutex g_mutex;
std::map<int, std::unique_ptr<Store>> g_stores;
int g_nextInstance = 1;

std::string defaultStoreFile() {
  if (const char* e = std::getenv("ORLIVEX_CONFIG"); e && *e) return e;
  return sysutil::userConfigDir() + "qelconfig.txt";
}

// Caller holds g_mutex. Instance -1 is loaded on first use.
Store* store(int instance) {
  auto it = g_stores.find(instance);
  if (it != g_stores.end()) return it->second.get();
  if (instance != -1) return nullptr;
  auto s = std::make_unique<Store>();
  s->file = defaultStoreFile();
  s->load();
  // load clears typed when the first line is not the header; the default store is still saved in
  // its own format.
  s->typed = true;
  Store* raw = s.get();
  g_stores[-1] = std::move(s);
  return raw;
}

}  // namespace

// A read converts an Untyped text that holds a number, but refuses a String even if it consists of
// digits.
int ymCFGValueDword(int instance, const char* key, const char* name, uint32_t* value, int write) {
  if (!value || !name) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  Store* s = store(instance);
  if (!s) return -1;
  if (write) {
    Value* v = Store::findValue(s->findKey(key, true), name, true);
    // A new value is still Untyped here, so even writing 0 to it marks the store as changed.
    if (v->type != Type::Dword || v->dword != *value) s->dirty = true;
    v->type = Type::Dword;
    v->dword = *value;
    v->text.clear();
    return 0;
  }
  Value* v = Store::findValue(s->findKey(key, false), name, false);
  if (!v) return -1;
  if (v->type == Type::Dword) {
    *value = v->dword;
    return 0;
  }
  if (v->type == Type::Untyped) return parseNumber(v->text, value) ? 0 : -1;
  return -1;
}

// On a read, length goes in as the room of buffer and comes back as the full text size without the
// terminator, even when the text was cut. Ten bytes read into a room of 8 give 7 bytes and a zero,
// a length of 10 and the answer 0. A null buffer asks for the size only.
int ymCFGValueString(int instance, const char* key, const char* name, char* buffer, uint32_t* length, int write) {
  if (!length || !name) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  Store* s = store(instance);
  if (!s) return -1;
  if (write) {
    if (!buffer && *length) return -1;
    // Stop at an embedded zero: the text is what a reader can get back.
    size_t n = buffer ? strnlen(buffer, *length) : 0;
    std::string text(buffer ? buffer : "", n);
    Value* v = Store::findValue(s->findKey(key, true), name, true);
    if (v->type != Type::String || v->text != text) s->dirty = true;
    v->type = Type::String;
    v->text = text;
    return 0;
  }
  Value* v = Store::findValue(s->findKey(key, false), name, false);
  if (!v || v->type == Type::Dword) return -1;
  uint32_t room = *length;
  *length = static_cast<uint32_t>(v->text.size());
  if (!buffer) return 0;
  if (room == 0) return -1;
  size_t n = std::min<size_t>(v->text.size(), room - 1);
  std::memcpy(buffer, v->text.data(), n);
  buffer[n] = '\0';
  return 0;
}

int ymCFGSave(int instance, int, int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_stores.find(instance);
  // A default store that is not loaded has no changes to save, so this counts as success.
  if (it == g_stores.end()) return instance == -1 ? 0 : -1;
  return it->second->save() ? 0 : -1;
}

// The store is dropped even when saving fails. After closing instance -1, its next use loads the
// file again.
int ymCFGClose(int instance, int save) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_stores.find(instance);
  if (it == g_stores.end()) return instance == -1 ? 0 : -1;
  int r = 0;
  if (save && !it->second->save()) r = -1;
  g_stores.erase(it);
  return r;
}

int ymCFGOpen(const char* path, int) {
  if (!path || !*path) return -1;
  auto s = std::make_unique<Store>();
  s->file = path;
  s->typed = false;
  // No lock is needed yet, since no other thread can reach the store before it is registered. load
  // switches typed on if the file starts with the store's header.
  if (!s->load()) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  int id = g_nextInstance++;
  g_stores[id] = std::move(s);
  return id;
}

// Callers count index up from 0 until the answer is -1. Untyped values are reported as strings,
// and a name longer than its room is cut.
int ymCFGGetNext(int instance, const char* key, int index, char* name, uint32_t nameRoom, uint32_t* type) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Store* s = store(instance);
  if (!s || index < 0) return -1;
  Key* k = s->findKey(key, false);
  if (!k || static_cast<size_t>(index) >= k->values.size()) return -1;
  const Value& v = k->values[static_cast<size_t>(index)];
  if (name && nameRoom) {
    size_t n = std::min<size_t>(v.name.size(), nameRoom - 1);
    std::memcpy(name, v.name.data(), n);
    name[n] = '\0';
  }
  if (type) *type = v.type == Type::Dword ? YMCFG_TYPE_DWORD : YMCFG_TYPE_STRING;
  return 0;
}

int ymCFGHasSubKey(int instance, const char* key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Store* s = store(instance);
  return s && s->hasSubKey(key) ? 1 : 0;
}

int ymCFGKeyExists(int instance, const char* key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Store* s = store(instance);
  return s && s->hasKey(key) ? 1 : 0;
}
