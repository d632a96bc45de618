#pragma once

// The house store: our own in-app purchasing service, behind PurchaseStore.
//
//   auto store = std::make_shared<platform::store::HouseStore>();   // catalogue and folder by default
//   store->SetSheet(std::make_shared<PurchaseSheetView>());         // the window's purchase sheet
//   platform::store::PurchaseStore::Install(store);
//
// What it sells, at which price and currency, how slowly it answers and which answers fail
// come from "Store/StoreCatalogue.json" (StoreCatalogue.h). Its work (the signing key, receipts,
// the file of unconfirmed purchases) runs on a thread of its own; each listener call is handed
// to the main thread and delivered there a frame later or more, once the catalogue's delay has
// passed on the store's clock (by default the engine's unscaled frame clock, so a headless
// frame-locked run gets the same answers in the same frames).
//
// Its folder (StoreFolder.h): `Options::folder`, else $GAME_STORE_DIR, else
// "$XDG_DATA_HOME/matchduel-store" (or ~/.local/share/matchduel-store): beside the game's data
// folder, never inside it.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/store/PurchaseStore.h"

namespace platform::store {

class HouseStore final : public PurchaseStore {
  public:
    static constexpr const char* kFolderEnv = "GAME_STORE_DIR";
    static constexpr const char* kCatalogueResource = "Store/StoreCatalogue";

    struct Options {
        std::filesystem::path folder;           // empty: DefaultFolder()
        std::optional<nlohmann::json> catalogue;  // none: the resource kCatalogueResource
        std::function<double()> clock;          // seconds; none: the engine's unscaled clock
        std::function<long long()> wallClockMs; // receipts' purchase time; none: the system clock
    };

    HouseStore();
    explicit HouseStore(Options options);
    ~HouseStore() override;

    void Initialize(IStoreListener* listener, std::vector<ProductDefinition> definitions) override;
    std::string PublicKeyPem() const override;
    void SetSheet(std::shared_ptr<IPurchaseSheet> sheet) override;

    static std::filesystem::path DefaultFolder();
    const std::filesystem::path& Folder() const;
    // Why the catalogue was refused; empty when it was read.
    std::string CatalogueError() const;
    // Waits until the store's thread has done what was handed to it so far (tests, shutdown).
    void WaitIdle();
    void DumpState(nlohmann::json& out) const;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace platform::store
