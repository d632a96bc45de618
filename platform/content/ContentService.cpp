/*
 * Serves texts and pictures listed in a versioned catalogue, from a cache folder, a shipped folder
 * or a web address. Init picks the local catalogue and has to run before entries can be looked up.
 * Loading takes a local copy whose size and SHA-256 match the entry, and otherwise fetches the
 * file, checks it the same way and stores it in the cache. Check sets aside a newer remote
 * catalogue, and Update makes it current once its files are present. Pictures with too large a
 * side are refused, and their hashes are remembered on disk so that they are not fetched again.
 */
#include "platform/content/ContentService.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>
#include <sstream>

#include "engine/Application.h"
#include "engine/JsonLimits.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/WebRequest.h"
#include "engine/gfx/ImageHeader.h"

namespace content {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCatalogueName = "catalogue.json";
constexpr const char* kRefusedName = "refused-images.txt";
// 16 << 20 is 16777216 bytes. FromJson enforces it on the declared size, which Fetch then uses as
// its download limit, so it bounds downloads too.
constexpr std::int64_t kMaxEntryBytes = 16 << 20;

// A missing or unreadable file gives nullopt, while an empty file gives an empty string; callers
// can tell the two apart.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::string Join(const std::string& base, const std::string& name) {
    if (!base.empty() && base.back() == '/') return base + name;
    return base + "/" + name;
}

// Drops the folders and the last extension: "icons/star.png" becomes "star".
std::string BaseName(const std::string& file) {
    fs::path p(file);
    return p.stem().string();
}

// Why a picture entry's bytes are refused (empty when they are not): the size its header
// declares, read without decoding. Bytes that are no image are left to the decoder.
std::string OverLargeImage(const Entry& e, const std::string& bytes) {
    if (e.kind != "sprite") return {};
    const std::optional<engine::ImageHeader> h = engine::ReadImageHeader(bytes);
    // Only the longer side counts, and a side exactly at the limit still passes.
    if (!h || std::max(h->width, h->height) <= engine::kMaxImageSide) return {};
    return e.file + ": " + engine::DescribeOverLarge(*h, engine::kMaxImageSide) + "; refused";
}
}  // namespace

// The name is later appended to local folders and to the web address, so it must not lead out of
// them. It is read segment by segment: "icons/star.png" passes, while "../x", "/x" and "a//b" fail
// on a ".." or an empty segment. Characters outside the short list, such as a backslash, colon or
// space, fail too.
bool IsSafeRelativeName(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    std::size_t start = 0;
    // The comparison includes the end of the string so that a trailing slash is caught: for "a/"
    // the second round starts at 2, equal to the size, and finds an empty segment.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            if (!ok) return false;
        }
        start = end + 1;
        if (end == name.size()) break;
    }
    return true;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high half of the byte comes first, so 10 is written "0a". The 32 bytes of SHA-256
        // give 64 lower-case digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Accepts a catalogue whole or not at all: one bad entry throws invalid_argument, so code that
// uses a Catalogue read here need not check names, sizes or kinds again.
Catalogue Catalogue::FromJson(const nlohmann::json& j) {
    if (!j.is_object() || !j.contains("version") || !j["version"].is_number_integer() ||
        !j.contains("entries") || !j["entries"].is_array())
        throw std::invalid_argument("catalogue: version and entries expected");
    Catalogue c;
    c.version = j["version"].get<std::int64_t>();
    std::set<std::string> keys;
    for (const auto& e : j["entries"]) {
        if (!e.is_object()) throw std::invalid_argument("catalogue: entry is not an object");
        Entry en;
        try {
            en.key = e.at("key").get<std::string>();
            en.kind = e.at("kind").get<std::string>();
            en.file = e.at("file").get<std::string>();
            en.size = e.at("size").get<std::int64_t>();
            en.sha256 = e.at("sha256").get<std::string>();
            if (e.contains("labels")) en.labels = e["labels"].get<std::vector<std::string>>();
        } catch (const nlohmann::json::exception&) {
            throw std::invalid_argument("catalogue: malformed entry");
        }
        // Find returns the first match, so a repeated key would hide the later entry.
        if (en.key.empty() || !keys.insert(en.key).second)
            throw std::invalid_argument("catalogue: empty or repeated key");
        if (en.kind != "text" && en.kind != "sprite")
            throw std::invalid_argument("catalogue: unknown kind of " + en.key);
        if (!IsSafeRelativeName(en.file))
            throw std::invalid_argument("catalogue: unsafe file name \"" + en.file + "\"");
        if (en.size < 0 || en.size > kMaxEntryBytes)
            throw std::invalid_argument("catalogue: size out of range for " + en.key);
        // The hash is later compared as text with Sha256Hex's result, so the catalogue has to
        // write it in lower case.
        if (en.sha256.size() != 64) throw std::invalid_argument("catalogue: bad hash of " + en.key);
        c.entries.push_back(std::move(en));
    }
    return c;
}

// Writes the fields FromJson reads, so a stored catalogue can be loaded again. Other fields of a
// downloaded catalogue are not kept.
nlohmann::json Catalogue::ToJson() const {
    nlohmann::json j;
    j["version"] = version;
    j["entries"] = nlohmann::json::array();
    for (const Entry& e : entries)
        j["entries"].push_back({{"key", e.key},
                                {"labels", e.labels},
                                {"kind", e.kind},
                                {"file", e.file},
                                {"size", e.size},
                                {"sha256", e.sha256}});
    return j;
}

// The pointer leads into entries and ends with the catalogue it came from. Code that waits for a
// download must copy the entry first, because Update may replace the catalogue meanwhile.
const Entry* Catalogue::Find(const std::string& key) const {
    for (const Entry& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

ContentService& ContentService::Get() {
    static ContentService service;
    return service;
}

// Drops the catalogue and any pending update, so Init has to run again before entries can be
// looked up.
void ContentService::Configure(ContentSettings settings) {
    settings_ = std::move(settings);
    catalogue_ = {};
    pendingRemote_.reset();
    initialized_ = false;
}

std::string ContentService::BaseUrlFromEnvironment(const std::string& fallback) {
    const char* env = std::getenv("GAME_CONTENT_URL");
    // A variable that is set but empty wins over the fallback and gives an empty address, which
    // Check and Fetch treat as having no server.
    return env ? std::string(env) : fallback;
}

void ContentService::LoadLocalCatalogue() {
    if (settings_.shippedFolder.empty()) settings_.shippedFolder = engine::Resources::Root() / "Content";
    if (settings_.cacheFolder.empty())
        settings_.cacheFolder = engine::Application::PersistentDataPath() / "Content";
    auto read = [](const fs::path& p) -> std::optional<Catalogue> {
        auto text = ReadFile(p);
        if (!text) return std::nullopt;
        try {
            return Catalogue::FromJson(engine::ParseJsonWithin<nlohmann::json>(*text));
        } catch (const std::exception& e) {
            engine::LogWarning("Content: catalogue " + p.string() + " ignored: " + e.what());
            return std::nullopt;
        }
    };
    auto shipped = read(settings_.shippedFolder / kCatalogueName);
    auto cached = read(settings_.cacheFolder / kCatalogueName);
    if (!shipped && !cached) throw std::runtime_error("Content: no readable catalogue");
    // The cached catalogue wins only when strictly newer. With 5 shipped and 6 cached the cached
    // one is used; with 6 and 6, or once a newer program ships 7, the shipped one is. If one of
    // the two cannot be read, the other is enough.
    if (cached && (!shipped || cached->version > shipped->version))
        catalogue_ = *cached;
    else
        catalogue_ = *shipped;
    LoadRefused();
}

// Tries the cache before the shipped folder and returns the first copy that matches the entry. It
// also acts on what it finds: an over-large picture is recorded as refused, and its cached file is
// deleted. GetDownloadSizeAsync and Download reach this through HasValidCopy, so they can have the
// same effects.
std::optional<std::string> ContentService::ReadValid(const Entry& e, std::string* refusedWhy) const {
    for (const fs::path& folder : {settings_.cacheFolder, settings_.shippedFolder}) {
        std::error_code ec;
        const fs::path p = folder / e.file;
        // The size is compared first because it spares reading and hashing a file that cannot
        // match. If file_size fails it yields -1 after the cast, which no entry's size equals.
        if (!fs::is_regular_file(p, ec) || static_cast<std::int64_t>(fs::file_size(p, ec)) != e.size)
            continue;
        auto bytes = ReadFile(p);
        if (!bytes || Sha256Hex(*bytes) != e.sha256) continue;
        if (const std::string refused = OverLargeImage(e, *bytes); !refused.empty()) {
            engine::LogWarning("Content: " + refused);
            if (refusedWhy) *refusedWhy = refused;
            RememberRefused(e);
            // Only the cache belongs to this service; a shipped file is passed over but left in
            // place.
            if (folder == settings_.cacheFolder) {
                fs::remove(p, ec);
                engine::LogWarning("Content: removed the cached " + e.file);
            }
            continue;
        }
        return bytes;
    }
    return std::nullopt;
}

bool ContentService::HasValidCopy(const Entry& e) const { return ReadValid(e).has_value(); }

const Entry& ContentService::Require(const std::string& key) const {
    if (!initialized_) throw std::runtime_error("Content: not initialised");
    const Entry* e = catalogue_.Find(key);
    if (!e) throw std::invalid_argument("Content: no entry \"" + key + "\"");
    return *e;
}

engine::Task<std::string> ContentService::Fetch(const Entry& e) {
    // Comes before the address check, so a known picture is reported as refused even when no
    // server is set.
    if (KnownRefused(e)) throw RefusedImage(e.file + ": refused before; not fetched again");
    if (settings_.baseUrl.empty()) throw std::runtime_error("no content address for " + e.file);
    engine::WebRequestOptions options;
    options.timeoutSeconds = settings_.timeoutSeconds;
    // A longer body could not match the entry anyway, so the declared size serves as the limit.
    options.maxBodyBytes = static_cast<std::size_t>(e.size);
    const std::string url = Join(settings_.baseUrl, e.file);
    // The parameter is only a reference, and the entry behind it is not kept alive by this
    // coroutine during the wait. The code after it uses the copy.
    const Entry copy = e;
    engine::WebResponse r = co_await engine::WebRequest::Get(url, options);
    if (!r.Ok())
        throw std::runtime_error(copy.file + ": " +
                                 (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
    // The body is compared with the catalogue before anyone stores or uses it, so a truncated or
    // outdated file on the server ends as an error.
    if (static_cast<std::int64_t>(r.body.size()) != copy.size || Sha256Hex(r.body) != copy.sha256)
        throw std::runtime_error(copy.file + ": size or hash does not match the catalogue");
    if (const std::string refused = OverLargeImage(copy, r.body); !refused.empty()) {
        engine::LogWarning("Content: " + refused);
        RememberRefused(copy);
        throw RefusedImage(refused);
    }
    co_return r.body;
}

void ContentService::StoreFile(const std::string& file, const std::string& bytes) const {
    const fs::path target = settings_.cacheFolder / file;
    fs::create_directories(target.parent_path());
    // The bytes go to a neighbouring file that is renamed once complete. A program that stops
    // halfway leaves a ".part" file rather than a half-written target, and staying in the same
    // folder keeps the rename within one file system.
    const fs::path temp = target.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    // The block above has closed the stream by now, so the renamed file holds all its bytes. An
    // existing target is replaced.
    fs::rename(temp, target);
}

void ContentService::StoreCatalogue(const Catalogue& c) const { StoreFile(kCatalogueName, c.ToJson().dump(1)); }

void ContentService::LoadRefused() {
    refused_.clear();
    std::istringstream lines(ReadFile(settings_.cacheFolder / kRefusedName).value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (line.size() == 64) refused_.insert(line);
}

// Rewrites the whole list when a hash is new. If that fails there is only a warning: the picture
// stays refused in memory until the list is next loaded.
void ContentService::RememberRefused(const Entry& e) const {
    if (!refused_.insert(e.sha256).second) return;
    std::string text;
    for (const std::string& h : refused_) text += h + "\n";
    try {
        StoreFile(kRefusedName, text);
    } catch (const std::exception& ex) {
        engine::LogWarning(std::string("Content: ") + ex.what());
    }
}

// The hash identifies the bytes, not the name, so a corrected picture under the same file name is
// not affected.
bool ContentService::KnownRefused(const Entry& e) const { return e.kind == "sprite" && refused_.count(e.sha256); }

engine::Task<Locator> ContentService::Init() {
    LoadLocalCatalogue();
    initialized_ = true;
    Locator loc;
    for (const Entry& e : catalogue_.entries) loc.keys.push_back(e.key);
    co_return loc;
}

Handle<Locator> ContentService::InitializeAsync() { return Handle<Locator>(Init()); }

// Adds up the declared sizes of entries without a matching local copy: for sizes 100, 200 and 300
// with the second one present, 400. A key given twice counts twice, and an unknown key fails the
// whole request.
Handle<std::int64_t> ContentService::GetDownloadSizeAsync(const std::vector<std::string>& keys) {
    auto run = [this](std::vector<std::string> keys) -> engine::Task<std::int64_t> {
        std::int64_t total = 0;
        for (const std::string& k : keys) {
            const Entry& e = Require(k);
            if (!HasValidCopy(e)) total += e.size;
        }
        co_return total;
    };
    return Handle<std::int64_t>(run(keys));
}

Handle<bool> ContentService::ClearDependencyCacheAsync(const std::vector<std::string>& keys) {
    auto run = [this](std::vector<std::string> keys) -> engine::Task<bool> {
        for (const std::string& k : keys) Require(k);
        co_return true;
    };
    return Handle<bool>(run(keys));
}

engine::Task<bool> ContentService::Download(std::vector<std::string> keys) {
    // Entries are copied, since the catalogue may be replaced while a download is awaited.
    std::vector<Entry> wanted;
    for (const std::string& k : keys) {
        const Entry& e = Require(k);
        if (!HasValidCopy(e)) wanted.push_back(e);
    }
    // One failed file does not stop the others. The messages are joined with "; " and thrown at
    // the end, and files fetched by then stay in the cache.
    std::string failures;
    for (const Entry& e : wanted) {
        try {
            const std::string bytes = co_await Fetch(e);
            StoreFile(e.file, bytes);
        } catch (const std::exception& ex) {
            failures += (failures.empty() ? "" : "; ") + std::string(ex.what());
        }
    }
    if (!failures.empty()) throw std::runtime_error(failures);
    co_return true;
}

Handle<bool> ContentService::DownloadDependenciesAsync(const std::vector<std::string>& keys) {
    return Handle<bool>(Download(keys));
}

engine::Task<std::vector<std::string>> ContentService::Check() {
    if (!initialized_) throw std::runtime_error("Content: not initialised");
    // Cleared first, so a check that fails or finds nothing new leaves no older result for Update
    // to apply.
    pendingRemote_.reset();
    std::vector<std::string> ids;
    if (settings_.baseUrl.empty()) co_return ids;
    engine::WebRequestOptions options;
    options.timeoutSeconds = settings_.timeoutSeconds;
    options.maxBodyBytes = 1 << 20;
    engine::WebResponse r = co_await engine::WebRequest::Get(Join(settings_.baseUrl, kCatalogueName), options);
    if (!r.Ok())
        throw std::runtime_error("catalogue: " + (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
    Catalogue remote = Catalogue::FromJson(engine::ParseJsonWithin<nlohmann::json>(r.body));
    if (remote.version > catalogue_.version) {
        pendingRemote_ = std::move(remote);
        // "remote" is the one id Update looks for; the two must stay the same.
        ids.push_back("remote");
    }
    co_return ids;
}

Handle<std::vector<std::string>> ContentService::CheckForCatalogUpdates() {
    return Handle<std::vector<std::string>>(Check());
}

engine::Task<std::vector<Locator>> ContentService::Update(std::vector<std::string> ids) {
    std::vector<Locator> out;
    const bool wanted = std::find(ids.begin(), ids.end(), "remote") != ids.end();
    if (!wanted || !pendingRemote_) co_return out;
    // A copy, because a new Check or Configure may clear pendingRemote_ during the downloads.
    const Catalogue next = *pendingRemote_;
    // Every file of the newer catalogue is fetched before it replaces the current one.
    for (const Entry& e : next.entries) {
        // Files already present are skipped, so an update that failed halfway continues with what
        // is missing on the next try.
        if (HasValidCopy(e)) continue;
        const std::string bytes = co_await Fetch(e);
        StoreFile(e.file, bytes);
    }
    // The catalogue is written last, after its files, and becomes current in memory only once that
    // write worked. If a fetch or a write throws before then, the old catalogue stays in use and
    // the pending one can be tried again.
    StoreCatalogue(next);
    catalogue_ = next;
    pendingRemote_.reset();
    Locator loc;
    for (const Entry& e : catalogue_.entries) loc.keys.push_back(e.key);
    out.push_back(std::move(loc));
    co_return out;
}

Handle<std::vector<Locator>> ContentService::UpdateCatalogs(const std::vector<std::string>& ids) {
    return Handle<std::vector<Locator>>(Update(ids));
}

engine::Task<Asset> ContentService::Load(std::string key) {
    // Copied because the entry is still needed after the download.
    const Entry e = Require(key);
    if (KnownRefused(e)) throw RefusedImage(e.file + ": refused before; not read again");
    std::string refused;
    std::optional<std::string> bytes = ReadValid(e, &refused);
    if (!bytes) {
        // Without a server, ReadValid's own reason is passed on. With one, Fetch throws
        // RefusedImage itself, as ReadValid has just recorded the hash.
        if (!refused.empty() && settings_.baseUrl.empty()) throw RefusedImage(refused);
        bytes = co_await Fetch(e);
        StoreFile(e.file, *bytes);
    }
    co_return Asset{e.key, e.kind, BaseName(e.file), std::move(*bytes)};
}

Handle<Asset> ContentService::LoadAssetAsync(const std::string& key) { return Handle<Asset>(Load(key)); }

engine::Task<std::vector<Asset>> ContentService::LoadLabel(std::string label) {
    if (!initialized_) throw std::runtime_error("Content: not initialised");
    // The keys are collected before the first wait, so no loop runs over the entries while an
    // update may replace them. The result follows the catalogue's order.
    std::vector<std::string> keys;
    for (const Entry& e : catalogue_.entries)
        if (std::find(e.labels.begin(), e.labels.end(), label) != e.labels.end()) keys.push_back(e.key);
    if (keys.empty()) throw std::invalid_argument("Content: no entry labelled \"" + label + "\"");
    std::vector<Asset> out;
    for (const std::string& k : keys) {
        // One refused picture does not take the others of its label with it.
        std::optional<Asset> a;
        // Only a refused picture is left out; a failed download or an unknown key ends the whole
        // load. If all pictures of the label are refused the result is an empty list, whereas a
        // label that no entry carries throws.
        try {
            a = co_await Load(k);
        } catch (const RefusedImage& e) {
            engine::LogWarning(std::string("Content: left out of \"") + label + "\": " + e.what());
        }
        if (a) out.push_back(std::move(*a));
    }
    co_return out;
}

Handle<std::vector<Asset>> ContentService::LoadAssetsAsync(const std::string& label) {
    return Handle<std::vector<Asset>>(LoadLabel(label));
}

}  // namespace content
