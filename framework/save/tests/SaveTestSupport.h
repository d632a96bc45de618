/*
 * SaveTest.SetUp changes process-wide state: the persistent-data path, the cipher pair and the log
 * sink that fills `logs`. Tests then save and load TestRecord, whose hooks carry Stamp through the
 * JSON as an integer, and compare the files or the log lines with what they expect.
 */
#pragma once

// Fixture pieces for save tests: a temporary persistent-data folder, a
// throw-away cipher pair, captured log lines and a small record.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "framework/save/Data.h"

// Two hex digits per byte, as the openssl arguments want them: "1A" becomes "3141". The loop
// variable is unsigned so that a byte from 0x80 up is not sign-extended into more digits than the
// buffer holds.
inline std::string Hex(const std::string& ascii) {
    std::string out;
    char buf[3];
    for (unsigned char c : ascii) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Decrypts with the OpenSSL command line, independently of our code.
inline std::string OpenSslDecrypt(const std::filesystem::path& file, const CipherSettings& c) {
    const std::string cmd = "openssl enc -d -aes-256-cbc -K " + Hex(c.PassPhrase) + " -iv " +
                            Hex(c.InitVector) + " -in '" + file.string() + "' 2>/dev/null";
    // A failed decryption is not reported here: it shows as empty or incomplete text, which the
    // caller's comparison then rejects.
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class TestRecord : public Data<TestRecord> {
  public:
    int Counter = 0;
    std::string Name = "fresh";
    std::vector<int> Items;
    DateTime Stamp;
    int64_t _stamp_binary = 0;

    std::string SAVE_FILE() const override { return "TestFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override {
        // The base goes first because ordered_json keeps insertion order, and a test pins the base
        // keys ahead of these.
        Data<TestRecord>::ToJson(j);
        j["Counter"] = Counter;
        j["Name"] = Name;
        j["Items"] = Items;
        j["_stamp_binary"] = _stamp_binary;
    }
    void FromJson(const nlohmann::ordered_json& j) override {
        Data<TestRecord>::FromJson(j);
        JsonField(j, "Counter", Counter);
        JsonField(j, "Name", Name);
        JsonField(j, "Items", Items);
        JsonField(j, "_stamp_binary", _stamp_binary);
    }
    void OnBeforeSerialize() override { _stamp_binary = Stamp.ToBinary(); }
    void OnAfterDeserialize() override { Stamp = DateTime::FromBinary(_stamp_binary); }
};

class SaveTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    CipherSettings cipher;
    std::vector<std::pair<SaveLogLevel, std::string>> logs;

    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("save_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        cipher = CipherSettings::UseThrowAwayPair();
        SetSaveLogSink([this](SaveLogLevel level, const std::string& text) {
            logs.emplace_back(level, text);
        });
    }
    void TearDown() override {
        // The sink captures `this`, so it must be gone before the fixture is destroyed.
        SetSaveLogSink({});
        // With an error code, a failed clean-up does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    bool Logged(const std::string& prefix) const {
        for (const auto& [level, text] : logs)
            if (text.rfind(prefix, 0) == 0) return true;
        return false;
    }
};
