// The remote document as a server sends it: the document reader, then each value
// through the model readers and writers, as the remote settings apply them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/config/RemoteConfigModels.h"
#include "platform/remoteconfig/RemoteConfigClient.h"

namespace {

// Checks that a model's written form is one its own reader accepts. Text the reader refuses ends
// the check quietly; after a successful read, a refused second read traps so that the fuzzer
// reports the input. Field values are not compared.
template <class Model>
void ReadAndWrite(const std::string& text) {
    Model model;
    if (ReadRemoteModel(text, model)) {
        Model again;
        if (!ReadRemoteModel(WriteRemoteModel(model), again)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto values = platform::ParseRemoteDocument(body, error);
    // A body the parser refuses is an ordinary outcome for arbitrary bytes, so it ends the input
    // and not the run.
    if (!values) return 0;
    for (const auto& [key, text] : *values) {
        platform::ConfigValue value{text, platform::ValueSource::Remote};
        (void)value.AsBool();
        (void)value.AsDouble();
        (void)value.AsLong();
        // The key is ignored: each text is offered to all of these models, so a value that suits
        // one also exercises the refusals of the others.
        ReadAndWrite<GamePlay_RCSettings>(text);
        ReadAndWrite<Experience_RCSettings>(text);
        ReadAndWrite<Challenges_RCSettings>(text);
        ReadAndWrite<Roulette_RCSettings>(text);
        ReadAndWrite<InternalAds_RCSettings>(text);
        ReadAndWrite<IAPS_RCSettings>(text);
        ReadAndWrite<InGame_RCSettings>(text);
        ReadAndWrite<Booster_RCSettings>(text);
        ReadAndWrite<Bot_RCSettings>(text);
        ReadAndWrite<Tutorials_RCSettings>(text);
        ReadAndWrite<SinglePlayer_RCSettings>(text);
        ReadAndWrite<ADS_RCSettings>(text);
    }
    return 0;
}
