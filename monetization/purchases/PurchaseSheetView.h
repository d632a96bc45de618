#pragma once

// The store's purchase sheet in the window: a modal sheet above every other canvas showing the
// product's picture, title and price with Buy and Cancel. Escape is Cancel.
//
//   store->SetSheet(std::make_shared<PurchaseSheetView>());   // the app, at start-up
//   PurchaseSheet* open = PurchaseSheet::Current();            // tests: the open sheet
//   open->Buy();
//
// The sheet lives on a canvas of its own that survives scene loads; a sheet destroyed before it
// was answered answers Cancel. Its texts come from the localization tables.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/Object.h"
#include "platform/store/PurchaseStore.h"

class PurchaseSheet : public engine::ComponentT<PurchaseSheet> {
  public:
    static constexpr int kSortingOrder = 2100;  // above the pop-ups, the toasts and the login dialog

    // The open sheet, or none.
    static PurchaseSheet* Current();
    // Whether a sheet shows; the app points the back key at it while it does.
    static inline std::function<void(bool showing)> OnShowing;

    // Builds the sheet on a new root object.
    static PurchaseSheet* Open(const platform::store::PurchaseSheetRequest& request,
                               std::function<void(platform::store::PurchaseSheetAnswer)> answer);

    void Buy();
    void Cancel();
    const platform::store::PurchaseSheetRequest& Request() const { return request_; }

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Answer(platform::store::PurchaseSheetAnswer a);

    platform::store::PurchaseSheetRequest request_;
    std::function<void(platform::store::PurchaseSheetAnswer)> answer_;
    bool answered_ = false;
    long openedFrame_ = 0;
};

// The IPurchaseSheet the house store opens: the sheet above.
class PurchaseSheetView final : public platform::store::IPurchaseSheet {
  public:
    void Ask(const platform::store::PurchaseSheetRequest& request,
             std::function<void(platform::store::PurchaseSheetAnswer)> answer) override;
};
