#pragma once

// Save container: a record kept on the device between runs, encrypted
// (Rijndael) in the persistent-data folder, written through a "temp_" twin.
//
// A record derives from Data<itself> (directly or through a template class),
// names its file, and lists its saved fields in declaration order, each class
// calling its base first, so the JSON keys come out base class first:
//
//   class Profile_Template : public Data<Profile> {
//     public:
//       int Coins = 0;
//       DateTime LastGift;                 // dates are never written themselves
//       int64_t _lastGift_binary = 0;      // ... only their 64-bit companion
//
//       void ToJson(nlohmann::ordered_json& j) const override {
//           Data<Profile>::ToJson(j);      // "Save_Time_Binary", "Saveable", "FirstSave"
//           j["Coins"] = Coins;
//           j["_lastGift_binary"] = _lastGift_binary;
//       }
//       void FromJson(const nlohmann::ordered_json& j) override {
//           Data<Profile>::FromJson(j);
//           JsonField(j, "Coins", Coins);  // missing keys keep the default
//           JsonField(j, "_lastGift_binary", _lastGift_binary);
//       }
//       void OnBeforeSerialize() override { _lastGift_binary = LastGift.ToBinary(); }
//       void OnAfterDeserialize() override { LastGift = DateTime::FromBinary(_lastGift_binary); }
//   };
//   class Profile : public Profile_Template {
//       std::string SAVE_FILE() const override { return "ProfileFile.dat"; }
//   };
//
//   profile.Save();               // false when it did not reach the disk (logged)
//   profile = profile.Load();     // newer readable file, or profile itself
//
// Nested records use free to_json/from_json on nlohmann::ordered_json and write
// their date companions from the dates directly. Enumerations are integers.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "engine/JsonLimits.h"
#include "framework/time/DateTime.h"
#include "framework/save/CipherSettings.h"
#include "framework/JsonField.h"
#include "framework/save/Rijndael.h"
#include "framework/save/SaveFiles.h"
#include "framework/save/SaveLog.h"

template <class T>
class Data {
  public:
    DateTime Save_Time = DateTime::MinValue();  // not saved
    int64_t Save_Time_Binary = 0;
    bool Saveable = true;
    bool FirstSave = false;
    bool SaveLock = false;  // not saved
    bool LoadLock = false;  // not saved

    Data() = default;
    explicit Data(bool saveable) : Saveable(saveable) {}
    Data(const Data&) = default;
    Data(Data&&) = default;
    Data& operator=(const Data&) = default;
    Data& operator=(Data&&) = default;
    virtual ~Data() = default;

    // The bare file name in the persistent-data folder.
    virtual std::string SAVE_FILE() const = 0;

    // Saved fields, base class first (see the top of this file).
    virtual void ToJson(nlohmann::ordered_json& j) const {
        j["Save_Time_Binary"] = Save_Time_Binary;
        j["Saveable"] = Saveable;
        j["FirstSave"] = FirstSave;
    }
    virtual void FromJson(const nlohmann::ordered_json& j) {
        JsonField(j, "Save_Time_Binary", Save_Time_Binary);
        JsonField(j, "Saveable", Saveable);
        JsonField(j, "FirstSave", FirstSave);
    }
    // Called just before the record is written and just after it is read.
    virtual void OnBeforeSerialize() {}
    virtual void OnAfterDeserialize() {}

    std::filesystem::path MainFilePath() const { return SaveFiles::MainPath(SAVE_FILE()); }
    std::filesystem::path TempFilePath() const { return SaveFiles::TempPath(SAVE_FILE()); }

    // The record's JSON text as it is saved (fills the companions first).
    std::string ToJsonText() {
        OnBeforeSerialize();
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        ToJson(j);
        return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }

    // A record read from its saved JSON text, as a load reads a decrypted file;
    // throws when the text is not a record.
    static T FromJsonText(const std::string& text) { return Parse(text, true, "saved text"); }

    // Writes the twin, flushes it, then puts the same bytes in the main file.
    // False when the record is not saveable, a save is running, or the state did
    // not reach the main file (failures of serialising or of the twin are logged).
    bool Save() {
        if (SaveLock || !Saveable) return false;
        if (const std::string why = CipherSettings::Unavailable(); !why.empty()) {
            SaveFiles::ReportOnce(SAVE_FILE(), "DATA: " + SAVE_FILE() +
                                                   " is not saved: saving is unavailable: " + why);
            return false;
        }
        if (SaveFiles::IsHeld(SAVE_FILE())) {
            SaveFiles::ReportOnce(SAVE_FILE(), "DATA: " + SAVE_FILE() +
                                                   " is not saved: its file of an earlier cipher "
                                                   "pair is kept");
            return false;
        }
        const DateTime utcNow = DateTime::UtcNow();
        Save_Time = utcNow.ToLocalTime();
        Save_Time_Binary = DateTime::LocalBinaryFromUtc(utcNow.Ticks());
        FirstSave = true;
        SaveLock = true;
        struct Unlock {
            bool& lock;
            ~Unlock() { lock = false; }
        } unlock{SaveLock};

        std::string text;
        try {
            text = ToJsonText();
        } catch (const std::exception& e) {
            SaveLogError(std::string("DATA: Save Failed!, reason: ") + e.what());
            return false;
        }
        const std::optional<Rijndael::Bytes> bytes =
            Rijndael::Encrypt(text, CipherSettings::Current().PassPhrase);
        if (!bytes) return false;  // the cipher logged why
        std::string error;
        if (!SaveFiles::WriteAllSynced(TempFilePath(), *bytes, error)) {
            SaveLogError("DATA: Save Failed!, reason: " + error);
            return false;
        }
        // The twin is complete on disk: a cut-off copy below is repaired by the next load.
        return SaveFiles::WriteAll(MainFilePath(), *bytes, error, false);
    }

    // The newer readable of the main file and its twin (the main file on equal
    // times), or a copy of this object when neither reads. Unreadable files are
    // kept aside when nothing could be read, and a main file that lost to its
    // twin is repaired from it.
    T Load() {
        if (LoadLock) return Self();
        if (const std::string why = CipherSettings::Unavailable(); !why.empty()) {
            // Neither read nor touched: the pair that wrote them is not at hand.
            SaveFiles::ReportOnce(SAVE_FILE(), "DATA: " + SAVE_FILE() +
                                                   " is not read: saving is unavailable: " + why);
            return Self();
        }
        LoadLock = true;
        const std::filesystem::path mainPath = MainFilePath();
        const std::filesystem::path tempPath = TempFilePath();
        Attempt main = Read(mainPath, "Carga Fallado: ");
        Attempt temp = Read(tempPath, "Carga de TEMP Fallado: ");
        LoadLock = false;

        if (!main.record && !temp.record) {
            // Written before this device's pair was made: the key that reads
            // them is lost, not the files; they stay as they are.
            if (EarlierPair(main, mainPath) || EarlierPair(temp, tempPath)) {
                SaveFiles::Hold(SAVE_FILE());
                SaveLogError("DATA: " + SAVE_FILE() +
                             " was written under an earlier cipher pair; it is kept as it is and "
                             "this record is not saved in this run");
                return Self();
            }
            KeepAsideIfPresent(main, mainPath);
            KeepAsideIfPresent(temp, tempPath);
            return Self();
        }
        if (main.record && (!temp.record || Instant(*main.record) >= Instant(*temp.record)))
            return std::move(*main.record);
        std::string error;
        SaveFiles::WriteAll(mainPath, temp.bytes, error, false);
        return std::move(*temp.record);
    }

    // One file by full path; nothing (and no log) on any failure.
    std::optional<T> LoadFrom(const std::filesystem::path& filename) const {
        try {
            std::string error;
            auto bytes = SaveFiles::ReadAll(filename, error);
            if (!bytes) return std::nullopt;
            return Parse(DecryptQuiet(*bytes), true, filename);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The older single-file read: Save_Time is not restored.
    std::optional<T> LoadFrom_old(const std::filesystem::path& filename) const {
        std::string error;
        auto bytes = SaveFiles::ReadAll(filename, error);
        if (!bytes) return std::nullopt;
        std::string text;
        try {
            text = Rijndael::Decrypt(*bytes, CipherSettings::Current().PassPhrase);
        } catch (const std::exception& e) {
            SaveLogError(std::string("LoadFailed: Decrypting: ") + e.what() + " @ -> " +
                         filename.string());
            return std::nullopt;
        }
        try {
            return Parse(text, false, filename);
        } catch (const std::exception& e) {
            SaveLogError(std::string("FailedFailed: CastFromJson: ") + e.what());
            return std::nullopt;
        }
    }

    // True only when both files read and the twin was saved strictly later.
    bool CheckTempIsNewer(const std::filesystem::path& filename,
                          const std::filesystem::path& filename_temp) const {
        const auto main = LoadFrom(filename);
        const auto temp = LoadFrom(filename_temp);
        return main && temp && Instant(*temp) > Instant(*main);
    }

  private:
    struct Attempt {
        std::optional<T> record;
        Rijndael::Bytes bytes;
        bool present = false;
    };

    T Self() const { return static_cast<const T&>(*this); }

    // Saves compare as the UTC instants their binary dates store, so a change of
    // zone or daylight time between two saves cannot reorder them.
    static int64_t Instant(const T& record) {
        return DateTime::UtcTicksFromBinary(record.Save_Time_Binary);
    }

    static std::string DecryptQuiet(const Rijndael::Bytes& bytes) {
        const CipherSettings settings = CipherSettings::Current();
        return Rijndael::DecryptStringFromBytes(bytes, Rijndael::AsciiBytes(settings.PassPhrase),
                                                Rijndael::AsciiBytes(settings.InitVector));
    }

    // Errors name the file and the offset, never the (decrypted) text.
    static T Parse(const std::string& text, bool restoreSaveTime,
                   const std::filesystem::path& file) {
        // A record nested deeper than any the game writes is damaged (and would
        // overflow the stack of the recursive readers).
        if (!engine::JsonDepthWithin(text))
            throw std::runtime_error(file.string() + ": the saved text is nested too deeply");
        nlohmann::ordered_json j;
        try {
            j = nlohmann::ordered_json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            throw std::runtime_error(file.string() + ": not valid JSON at byte " +
                                     std::to_string(e.byte));
        }
        if (!j.is_object())
            throw std::runtime_error(file.string() + ": the saved text is not a JSON object");
        T record;
        record.FromJson(j);
        record.OnAfterDeserialize();
        if (restoreSaveTime) record.Save_Time = DateTime::FromBinary(record.Save_Time_Binary);
        return record;
    }

    static Attempt Read(const std::filesystem::path& path, const char* failureLog) {
        Attempt attempt;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return attempt;
        attempt.present = true;
        try {
            std::string error;
            auto bytes = SaveFiles::ReadAll(path, error);
            if (!bytes) throw std::runtime_error(error);
            attempt.bytes = std::move(*bytes);
            attempt.record =
                Parse(Rijndael::Decrypt(attempt.bytes, CipherSettings::Current().PassPhrase), true,
                      path);
        } catch (const std::exception& e) {
            SaveLogError(std::string(failureLog) + e.what());
            attempt.record.reset();
        }
        return attempt;
    }

    static bool EarlierPair(const Attempt& attempt, const std::filesystem::path& path) {
        const long long madeAt = CipherSettings::MadeAtMs();
        if (!attempt.present || madeAt <= 0) return false;
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(path, ec);
        if (ec) return false;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::file_clock::to_sys(written).time_since_epoch())
                            .count();
        return ms < madeAt;
    }

    static void KeepAsideIfPresent(const Attempt& attempt, const std::filesystem::path& path) {
        if (!attempt.present) return;
        if (auto moved = SaveFiles::KeepAside(path))
            SaveLogError("DATA: unreadable save file kept as " + moved->string() +
                         "; using fresh defaults");
        else
            SaveLogError("DATA: unreadable save file " + path.string() +
                         " could not be kept aside");
    }
};
