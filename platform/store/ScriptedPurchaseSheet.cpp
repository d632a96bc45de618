/*
 * Records each request, takes the front step of the script and turns it into at most one reply,
 * posted to the main-thread queue with the callback moved into it.
 */
#include "platform/store/ScriptedPurchaseSheet.h"

#include "engine/MainThread.h"

namespace platform::store {

void ScriptedPurchaseSheet::Ask(const PurchaseSheetRequest& request, std::function<void(PurchaseSheetAnswer)> answer) {
    requests_.push_back(request);
    Step step = Step::Cancel;
    if (!steps_.empty()) {
        step = steps_.front();
        steps_.erase(steps_.begin());
    }
    if (step == Step::Silence) {
        // The callback is kept, not dropped, because Unanswered counts this list.
        silent_.push_back(std::move(answer));
        return;
    }
    const PurchaseSheetAnswer a = step == Step::Buy      ? PurchaseSheetAnswer::Buy
                                  : step == Step::Decline ? PurchaseSheetAnswer::Decline
                                                          : PurchaseSheetAnswer::Cancel;
    engine::MainThreadQueue::Get().Post([answer = std::move(answer), a] { answer(a); });
}

}  // namespace platform::store
