#pragma once

// A purchase sheet without a view, answering as scripted: tests queue what the player does.
//
//   auto sheet = std::make_shared<ScriptedPurchaseSheet>();
//   sheet->Queue(ScriptedPurchaseSheet::Step::Buy);     // then Cancel, Decline, Silence ...
//   store->SetSheet(sheet);
//
// Each Ask takes the next step (Cancel when none is queued) and answers on a later main-thread
// drain, never inside Ask. Silence never answers: the purchase stays open. Every request is kept.

#include <functional>
#include <vector>

#include "platform/store/PurchaseStore.h"

namespace platform::store {

class ScriptedPurchaseSheet final : public IPurchaseSheet {
  public:
    enum class Step { Buy, Cancel, Decline, Silence };

    void Queue(Step step) { steps_.push_back(step); }
    void Ask(const PurchaseSheetRequest& request, std::function<void(PurchaseSheetAnswer)> answer) override;
    const std::vector<PurchaseSheetRequest>& Requests() const { return requests_; }
    // Requests left without an answer (Silence).
    std::size_t Unanswered() const { return silent_.size(); }

  private:
    std::vector<Step> steps_;
    std::vector<PurchaseSheetRequest> requests_;
    std::vector<std::function<void(PurchaseSheetAnswer)>> silent_;
};

}  // namespace platform::store
