/*
 * Sells the catalogue's products through one shared Core whose work is split between the main
 * thread and a store thread that handles the folder with its keys and unconfirmed purchases. A
 * call such as Initialize, or a Buy answer from the sheet, fixes a due time on the main thread and
 * enqueues a job; the job does the folder work and posts the listener call back through Wait,
 * which holds it until the clock reaches that time. A purchase runs from InitiatePurchase through
 * the sheet, Answered, the pending record and Deliver to the confirmation that removes the record.
 * Initialisation has to succeed first, because it opens the folder and fills the list of sold
 * products. The two threads share the job queue under jobsMutex and the public key under keyMutex.
 */
#include "platform/store/HouseStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <openssl/crypto.h>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/store/StoreFolder.h"
#include "engine/ThreadName.h"

namespace platform::store {

// Held by shared_ptr so that delayed answers can carry a weak reference and lapse once the store
// is gone. Jobs on the store's thread use the raw `this`, which stays valid because the destructor
// joins that thread before any member is destroyed.
struct HouseStore::Core final : IStoreController, std::enable_shared_from_this<Core> {
    explicit Core(Options o) : options(std::move(o)) {
        dir = options.folder.empty() ? DefaultFolder() : options.folder;
        std::optional<nlohmann::json> json = options.catalogue;
        if (!json) json = engine::Resources::LoadJson(kCatalogueResource);
        // A bad catalogue does not throw: the reason is kept, Initialize reports it to the
        // listener later, and the default-constructed catalogue still supplies the delay used
        // there. A half-parsed one is thrown away.
        if (!json)
            catalogueError = std::string("the catalogue \"") + kCatalogueResource + "\" is missing or not JSON";
        else if (!StoreCatalogue::Parse(*json, catalogue, catalogueError))
            catalogue = StoreCatalogue{};
        if (!catalogueError.empty())
            engine::LogError("HouseStore: " + catalogueError + "; purchasing is unavailable");
        folder = std::make_unique<StoreFolder>(dir);
        // The store's thread runs while it has work: it starts with a job handed over and
        // ends once the queue is empty, so no thread waits between purchases.
    }

    ~Core() override {
        {
            std::lock_guard lock(jobsMutex);
            stopping = true;
        }
        jobsChanged.notify_all();
        // Work leaves its loop only on an empty queue, so this join also carries out jobs still
        // queued, such as a confirmation made just before the store is dropped.
        if (worker.joinable()) worker.join();
    }

    // ---- the store's thread ----

    void Work() {
        std::unique_lock lock(jobsMutex);
        for (;;) {
            if (jobs.empty()) {
                // What was handed over is done. The signing left OpenSSL state with this
                // thread; it goes with the thread, not with the process.
                running = false;
                lock.unlock();
                OPENSSL_thread_stop();
                return;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            // Counted before the lock is released: the queue may already be empty while its last
            // job runs, and WaitIdle must not take that for idle.
            ++busy;
            // Jobs run unlocked, so the main thread can enqueue more while a signature or a file
            // write is under way.
            lock.unlock();
            job();
            lock.lock();
            --busy;
            if (jobs.empty() && busy == 0) idle.notify_all();
        }
    }

    // Main thread: hands work to the store's thread (tracked for frame-locked runs).
    void Enqueue(std::function<void()> job) {
        job = engine::MainThreadQueue::Get().Tracked(std::move(job));
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
            if (!running) {
                // The last run has left its loop (or none ran yet): it is gone or going.
                if (worker.joinable()) worker.join();
                running = true;
                worker = engine::StartNamedThread("store", [this] { Work(); });
            }
        }
        jobsChanged.notify_all();
    }

    // Covers the store's thread only: listener calls posted by those jobs may still wait in the
    // main thread's queue.
    void WaitIdle() {
        std::unique_lock lock(jobsMutex);
        idle.wait(lock, [&] { return jobs.empty() && busy == 0; });
    }

    // ---- handing answers to the main thread ----

    double Now() const { return options.clock ? options.clock() : engine::Time::UnscaledSinceStart(); }

    long long WallMs() const {
        if (options.wallClockMs) return options.wallClockMs();
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    // Runs `fn` on the main thread on a later drain, once the store's clock reached `due`.
    // Dropped when the store is gone by then.
    static void Wait(std::weak_ptr<Core> weak, double due, std::function<void(Core&)> fn) {
        engine::MainThreadQueue::Get().Post([weak = std::move(weak), due, fn = std::move(fn)]() mutable {
            std::shared_ptr<Core> core = weak.lock();
            if (!core) return;
            if (core->Now() < due) {
                // Not due yet, so it posts itself again. With a delay of 0.5 s requested at 10.0
                // the call is put back on each drain until the clock reads 10.5 or more.
                Wait(std::move(weak), due, std::move(fn));
                return;
            }
            // The local `core` keeps the object alive through the callback, even if the listener
            // drops the store inside it.
            fn(*core);
        });
    }
    void Later(double due, std::function<void(Core&)> fn) { Wait(weak_from_this(), due, std::move(fn)); }

    void FailLater(double due, const Product& product, int reason) {
        Later(due, [product, reason](Core& c) {
            // Cleared before the listener is told, so that it may start another purchase from
            // within OnPurchaseFailed.
            c.purchaseOpen = false;
            if (c.listener) c.listener->OnPurchaseFailed(product, reason);
        });
    }

    // ---- main thread ----

    Product ProductFor(const ProductDefinition& d, const CatalogueProduct& c) const {
        Product p;
        p.definition = d;
        p.availableToPurchase = c.available;
        p.localizedPrice = c.price;
        p.isoCurrencyCode = c.currency;
        p.localizedPriceString = c.priceText + " " + c.currency;
        p.localizedTitle = c.title;
        return p;
    }

    void Initialize(IStoreListener* l, std::vector<ProductDefinition> definitions) {
        listener = l;
        // The number is copied into the job, so a later call cannot change which attempt this one
        // counts as.
        const int attempt = ++attempts;
        // Measured from the call, so time spent opening the folder counts towards the delay
        // instead of adding to it.
        const double due = Now() + catalogue.initializeDelay;
        if (!catalogueError.empty()) {
            Later(due, [](Core& c) {
                if (c.listener) c.listener->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
            });
            return;
        }
        std::vector<Product> offered;
        // Ids the catalogue does not know are dropped without a message; the listener hears of it
        // only when none is left, as NoProductsAvailable.
        for (const auto& d : definitions)
            if (const CatalogueProduct* c = catalogue.Find(d.id)) offered.push_back(ProductFor(d, *c));
        std::weak_ptr<Core> weak = weak_from_this();
        Enqueue([this, weak, attempt, due, offered = std::move(offered)] {
            std::string error;
            // Opened by the first job to get here and kept open. After a failure the flag stays
            // false, so another Initialize tries again.
            if (!folderOpen) {
                if (!folder->Open(error)) {
                    engine::LogError("HouseStore: " + error + "; purchasing is unavailable");
                    Wait(weak, due, [](Core& c) {
                        if (c.listener) c.listener->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
                    });
                    return;
                }
                folderOpen = true;
                std::lock_guard lock(keyMutex);
                publicPem = folder->PublicKeyPem();
            }
            if (!catalogue.answersInitialize) return;  // a store that never answers
            // With initializeFailures at 2, attempts 1 and 2 fail with the catalogue's reason and
            // attempt 3 goes on. The folder is open and the key published by then even when the
            // attempt fails.
            if (attempt <= catalogue.initializeFailures) {
                const InitializationFailureReason reason = catalogue.initializeFailureReason;
                Wait(weak, due, [reason](Core& c) {
                    if (c.listener) c.listener->OnInitializeFailed(reason);
                });
                return;
            }
            if (offered.empty()) {
                Wait(weak, due, [](Core& c) {
                    if (c.listener) c.listener->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable);
                });
                return;
            }
            // Unconfirmed purchases of earlier runs come back once, after the initialisation.
            std::vector<StoreTransaction> back;
            if (!handedBack) {
                back = folder->TakeOverPending(error);
                if (!error.empty()) engine::LogError("HouseStore: " + error);
                handedBack = true;
            }
            Wait(weak, due, [offered, back](Core& c) {
                // Filled before OnInitialized, so the listener can read products or start a
                // purchase from inside that call.
                c.sold = offered;
                c.initialized = true;
                if (!c.listener) return;
                c.listener->OnInitialized(&c);
                for (const StoreTransaction& t : back) {
                    const Product* p = c.Find(t.productId);
                    if (!p) {
                        engine::LogWarning("HouseStore: unconfirmed purchase " + t.transactionId + " of \"" + t.productId +
                                           "\" is not handed back: the game did not ask for that product");
                        continue;
                    }
                    // Receipt and transaction go on a copy; the entries in `sold` keep both empty.
                    Product out = *p;
                    out.receipt = t.receipt;
                    out.transactionID = t.transactionId;
                    c.Deliver(out);
                }
            });
        });
    }

    // The pointer goes into `sold` and holds until the next successful initialisation replaces the
    // list. With duplicate ids the first one wins.
    const Product* Find(const std::string& id) const {
        for (const auto& p : sold)
            if (p.definition.id == id) return &p;
        return nullptr;
    }

    void Deliver(const Product& product) {
        // With no listener the purchase stays unconfirmed in the folder.
        if (!listener) return;
        if (listener->ProcessPurchase(product) == PurchaseProcessingResult::Complete) ConfirmPendingPurchase(product);
    }

    std::vector<Product> products() const override { return sold; }

    void InitiatePurchase(const std::string& productId) override {
        const Product* found = Find(productId);
        Product p;
        if (found)
            p = *found;
        else
            p.definition.id = productId;
        // A refused purchase leaves the open one (if any) as it is.
        auto refuse = [&](PurchaseFailureReason r) {
            // Due at once, yet still posted, so the refusal arrives on a later drain and not
            // inside InitiatePurchase.
            Later(Now(), [p, r](Core& c) {
                if (c.listener) c.listener->OnPurchaseFailed(p, static_cast<int>(r));
            });
        };
        if (!initialized) return refuse(PurchaseFailureReason::PurchasingUnavailable);
        if (!found || !found->availableToPurchase) return refuse(PurchaseFailureReason::ProductUnavailable);
        if (purchaseOpen) return refuse(PurchaseFailureReason::ExistingPurchasePending);
        if (!sheet) return refuse(PurchaseFailureReason::PurchasingUnavailable);
        // Set before Ask, because a sheet may answer inside that call.
        purchaseOpen = true;
        ++sheetsOpened;
        std::weak_ptr<Core> weak = weak_from_this();
        sheet->Ask({p.definition.id, p.localizedTitle, p.localizedPriceString}, [weak, p](PurchaseSheetAnswer a) {
            if (std::shared_ptr<Core> c = weak.lock()) c->Answered(p, a);
        });
    }

    void Answered(const Product& p, PurchaseSheetAnswer answer) {
        // The delay starts with the player's answer, however long the sheet was open.
        const double due = Now() + catalogue.purchaseDelay;
        if (answer == PurchaseSheetAnswer::Cancel)
            return FailLater(due, p, static_cast<int>(PurchaseFailureReason::UserCancelled));
        if (answer == PurchaseSheetAnswer::Decline)
            return FailLater(due, p, static_cast<int>(PurchaseFailureReason::PaymentDeclined));
        const CatalogueProduct* c = catalogue.Find(p.definition.id);
        // Reached only for Buy: Cancel and Decline win over a failure set in the catalogue. The
        // catalogue's integer is passed on unchanged, even outside the PurchaseFailureReason
        // values.
        if (c && c->failure) return FailLater(due, p, *c->failure);
        // Read here so that the receipt bears the time of the answer, not the time the job gets
        // its turn.
        const long long when = WallMs();
        std::weak_ptr<Core> weak = weak_from_this();
        Enqueue([this, weak, p, due, when] {
            StoreTransaction t = folder->NewTransaction(p.definition.id, when);
            std::string error;
            // The record is written before the listener hears of the purchase, so one approved
            // just before a crash can be handed back at the next start. An empty transaction id
            // skips the write and leaves `error` empty, hence the shorter log text.
            if (t.transactionId.empty() || !folder->AddPending(t, error)) {
                engine::LogError("HouseStore: the purchase of \"" + p.definition.id + "\" cannot be recorded" +
                                 (error.empty() ? "" : ": " + error));
                Wait(weak, due, [p](Core& core) {
                    core.purchaseOpen = false;
                    if (core.listener)
                        core.listener->OnPurchaseFailed(p, static_cast<int>(PurchaseFailureReason::Unknown));
                });
                return;
            }
            Product out = p;
            out.receipt = t.receipt;
            out.transactionID = t.transactionId;
            Wait(weak, due, [out](Core& core) {
                // Reopened before Deliver, so ProcessPurchase may start the next purchase.
                core.purchaseOpen = false;
                ++core.approved;
                core.Deliver(out);
            });
        });
    }

    void ConfirmPendingPurchase(const Product& product) override {
        // Products taken from products() have no transaction; only the copies given to
        // ProcessPurchase can be confirmed.
        if (product.transactionID.empty()) {
            engine::LogWarning("HouseStore: a confirmation of \"" + product.definition.id + "\" without a transaction");
            return;
        }
        // Counts requests, not removed records: a repeated confirmation counts again, and a failed
        // removal is only logged.
        ++confirmed;
        const std::string id = product.transactionID;
        Enqueue([this, id] {
            std::string error;
            if (!folder->RemovePending(id, error)) engine::LogError("HouseStore: " + error);
        });
    }

    // Fixed at construction.
    Options options;
    std::filesystem::path dir;
    // Both threads read it without a lock, which holds only while nothing changes it after the
    // constructor.
    StoreCatalogue catalogue;
    std::string catalogueError;

    // The store's thread.
    std::unique_ptr<StoreFolder> folder;
    // Like handedBack, belongs to the store's thread but outlives each single run of it.
    bool folderOpen = false;
    bool handedBack = false;
    std::mutex jobsMutex;
    std::condition_variable jobsChanged, idle;
    std::deque<std::function<void()>> jobs;
    int busy = 0;
    bool stopping = false;
    std::thread worker;
    bool running = false;  // the thread is in its loop (under jobsMutex)

    // Guards publicPem alone, so reading the key does not wait for the job queue.
    mutable std::mutex keyMutex;
    std::string publicPem;

    // Main thread.
    IStoreListener* listener = nullptr;
    std::shared_ptr<IPurchaseSheet> sheet;
    std::vector<Product> sold;  // after the initialisation
    bool initialized = false;
    bool purchaseOpen = false;
    int attempts = 0;
    int sheetsOpened = 0;
    int approved = 0;
    int confirmed = 0;
};

HouseStore::HouseStore() : HouseStore(Options{}) {}

HouseStore::HouseStore(Options options) : core_(std::make_shared<Core>(std::move(options))) {}

HouseStore::~HouseStore() = default;

void HouseStore::Initialize(IStoreListener* listener, std::vector<ProductDefinition> definitions) {
    core_->Initialize(listener, std::move(definitions));
}

// Returns a copy made under the lock, since the first job to open the folder writes the key from
// the store's thread.
std::string HouseStore::PublicKeyPem() const {
    std::lock_guard lock(core_->keyMutex);
    return core_->publicPem;
}

// Takes effect from the next purchase; with a null sheet purchases are refused as
// PurchasingUnavailable.
void HouseStore::SetSheet(std::shared_ptr<IPurchaseSheet> sheet) { core_->sheet = std::move(sheet); }

std::filesystem::path HouseStore::DefaultFolder() {
    // Variables set to an empty string count as unset. This one is taken as the whole path, while
    // the others get subfolders: HOME=/home/a gives /home/a/.local/share/matchduel-store.
    if (const char* env = std::getenv(kFolderEnv); env && *env) return std::filesystem::path(env);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "matchduel-store";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "matchduel-store";
    return std::filesystem::temp_directory_path() / "matchduel-store";
}

const std::filesystem::path& HouseStore::Folder() const { return core_->dir; }

std::string HouseStore::CatalogueError() const { return core_->catalogueError; }

void HouseStore::WaitIdle() { core_->WaitIdle(); }

// Call it on the main thread, as it reads that thread's fields without a lock. "catalogueError"
// appears only when the catalogue was refused.
void HouseStore::DumpState(nlohmann::json& out) const {
    const Core& c = *core_;
    out["initialized"] = c.initialized;
    out["attempts"] = c.attempts;
    out["purchaseOpen"] = c.purchaseOpen;
    out["sheetsOpened"] = c.sheetsOpened;
    out["approved"] = c.approved;
    out["confirmed"] = c.confirmed;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : c.sold)
        list.push_back({{"id", p.definition.id}, {"price", p.localizedPrice}, {"currency", p.isoCurrencyCode},
                        {"available", p.availableToPurchase}});
    out["products"] = std::move(list);
    if (!c.catalogueError.empty()) out["catalogueError"] = c.catalogueError;
}

}  // namespace platform::store
