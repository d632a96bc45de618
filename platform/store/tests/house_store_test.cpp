// The house store end to end: initialisation, purchases through a scripted sheet, signed
// receipts checked with OpenSSL, unconfirmed purchases across a restart, the key file's mode.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/store/HouseStore.h"
#include "platform/store/ScriptedPurchaseSheet.h"
#include "platform/store/StoreFolder.h"
#include "platform/store/tests/StoreTestKit.h"

using namespace platform::store;
using namespace storetest;
using Step = ScriptedPurchaseSheet::Step;

namespace {

nlohmann::json Catalogue() {
    return nlohmann::json::parse(R"({
      "purchaseDelaySeconds": 0,
      "products": [
        {"id": "coins_a", "title": "Pouch of coins", "price": "1.99", "currency": "EUR"},
        {"id": "coins_b", "title": "Chest of coins", "price": "2.99", "currency": "USD"},
        {"id": "noads", "title": "No adverts", "price": "3.5", "currency": "MXN"},
        {"id": "sold_out", "title": "Sold out", "price": "0.99", "currency": "EUR", "available": false},
        {"id": "declined", "title": "Declined", "price": "0.99", "currency": "EUR", "failure": "PaymentDeclined"},
        {"id": "odd_failure", "title": "Odd", "price": "0.99", "currency": "EUR", "failure": 9}
      ]})");
}

std::vector<ProductDefinition> Definitions() {
    return {{"coins_a", ProductType::Consumable}, {"not_sold", ProductType::Consumable},
            {"coins_b", ProductType::Consumable}, {"noads", ProductType::NonConsumable},
            {"sold_out", ProductType::Consumable}, {"declined", ProductType::Consumable},
            {"odd_failure", ProductType::Consumable}};
}

class HouseStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::MainThreadQueue::Get().BindMainThread();
        dir = std::filesystem::temp_directory_path() /
              ("house_store_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        sheet = std::make_shared<ScriptedPurchaseSheet>();
    }
    void TearDown() override {
        store.reset();
        engine::MainThreadQueue::Get().Drain();
        std::filesystem::remove_all(dir);
    }
    std::shared_ptr<HouseStore> Make(nlohmann::json catalogue = Catalogue()) {
        HouseStore::Options o;
        o.folder = dir;
        o.catalogue = std::move(catalogue);
        o.clock = [this] { return now; };
        o.wallClockMs = [] { return 1767225600123LL; };
        auto s = std::make_shared<HouseStore>(std::move(o));
        s->SetSheet(sheet);
        return s;
    }
    // A store on the folder, initialised with the definitions.
    void Start(RecordingListener& l, nlohmann::json catalogue = Catalogue()) {
        store = Make(std::move(catalogue));
        store->Initialize(&l, Definitions());
        ASSERT_TRUE(Pump([&] { return l.initialized > 0 || !l.initFailures.empty(); }));
        ASSERT_EQ(l.initialized, 1);
    }
    // Buys and waits for the store's answer.
    void Buy(RecordingListener& l, const std::string& id) {
        const std::size_t before = l.processed.size() + l.failed.size();
        l.controller->InitiatePurchase(id);
        ASSERT_TRUE(Pump([&] { return l.processed.size() + l.failed.size() > before; })) << id;
    }

    std::filesystem::path dir;
    double now = 0;
    std::shared_ptr<ScriptedPurchaseSheet> sheet;
    std::shared_ptr<HouseStore> store;
};

TEST_F(HouseStoreTest, InitialisingAnswersLaterWithTheSoldProductsInDefinitionOrder) {
    RecordingListener l;
    store = Make();
    EXPECT_TRUE(store->PublicKeyPem().empty());  // not started yet
    store->Initialize(&l, Definitions());
    EXPECT_EQ(l.Calls(), 0u);  // never inside the call
    ASSERT_TRUE(Pump([&] { return l.initialized > 0; }));
    EXPECT_EQ(l.offMainThread, 0);
    ASSERT_NE(l.controller, nullptr);
    const std::vector<Product> products = l.controller->products();
    struct Want {
        std::string id;
        double price;
        std::string currency, text;
        bool available;
        ProductType type;
    };
    const std::vector<Want> want = {{"coins_a", 1.99, "EUR", "1.99 EUR", true, ProductType::Consumable},
                                    {"coins_b", 2.99, "USD", "2.99 USD", true, ProductType::Consumable},
                                    {"noads", 3.5, "MXN", "3.5 MXN", true, ProductType::NonConsumable},
                                    {"sold_out", 0.99, "EUR", "0.99 EUR", false, ProductType::Consumable},
                                    {"declined", 0.99, "EUR", "0.99 EUR", true, ProductType::Consumable},
                                    {"odd_failure", 0.99, "EUR", "0.99 EUR", true, ProductType::Consumable}};
    ASSERT_EQ(products.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(products[i].definition.id, want[i].id);
        EXPECT_EQ(products[i].definition.type, want[i].type);
        EXPECT_DOUBLE_EQ(products[i].localizedPrice, want[i].price);
        EXPECT_EQ(products[i].isoCurrencyCode, want[i].currency);
        EXPECT_EQ(products[i].localizedPriceString, want[i].text);
        EXPECT_EQ(products[i].availableToPurchase, want[i].available);
        EXPECT_TRUE(products[i].receipt.empty());
    }
    EXPECT_EQ(store->PublicKeyPem().rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
}

TEST_F(HouseStoreTest, ASlowStoreAnswersOnlyOnceItsDelayHasPassedOnItsClock) {
    nlohmann::json c = Catalogue();
    c["initialize"] = {{"delaySeconds", 6}};
    RecordingListener l;
    store = Make(c);
    store->Initialize(&l, Definitions());
    store->WaitIdle();
    for (int i = 0; i < 50; ++i) engine::MainThreadQueue::Get().Drain();
    now = 5.9;
    for (int i = 0; i < 50; ++i) engine::MainThreadQueue::Get().Drain();
    EXPECT_EQ(l.Calls(), 0u);
    now = 6.0;
    ASSERT_TRUE(Pump([&] { return l.initialized == 1; }));
}

TEST_F(HouseStoreTest, InitialisationFailuresFromTheCatalogue) {
    struct Case {
        const char* name;
        nlohmann::json catalogue;
        std::vector<InitializationFailureReason> failures;  // then it starts, unless `starts` is false
        bool starts;
    };
    nlohmann::json twice = Catalogue();
    twice["initialize"] = {{"failures", 2}, {"failureReason", "AppNotKnown"}};
    nlohmann::json nothingAsked = Catalogue();
    nothingAsked["products"] = nlohmann::json::array({{{"id", "x"}, {"title", "X"}, {"price", "1"}, {"currency", "EUR"}}});
    nlohmann::json bad = Catalogue();
    bad["products"][1]["currency"] = "EURO";
    const std::vector<Case> cases = {
        {"two failing attempts", twice, {InitializationFailureReason::AppNotKnown, InitializationFailureReason::AppNotKnown}, true},
        {"none of the asked products sold", nothingAsked,
         {InitializationFailureReason::NoProductsAvailable, InitializationFailureReason::NoProductsAvailable}, false},
        {"a refused catalogue", bad,
         {InitializationFailureReason::PurchasingUnavailable, InitializationFailureReason::PurchasingUnavailable}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener l;
        store = Make(c.catalogue);
        for (std::size_t attempt = 0; attempt < c.failures.size(); ++attempt) {
            store->Initialize(&l, Definitions());
            ASSERT_TRUE(Pump([&] { return l.initFailures.size() == attempt + 1; }));
        }
        EXPECT_EQ(l.initFailures, c.failures);
        store->Initialize(&l, Definitions());
        if (c.starts) {
            ASSERT_TRUE(Pump([&] { return l.initialized == 1; }));
            EXPECT_EQ(l.initFailures.size(), c.failures.size());
        } else {
            ASSERT_TRUE(Pump([&] { return l.initFailures.size() == c.failures.size() + 1; }));
            EXPECT_EQ(l.initialized, 0);
        }
        EXPECT_EQ(l.offMainThread, 0);
    }
    EXPECT_NE(store->CatalogueError().find("product 1 (\"coins_b\"): \"currency\""), std::string::npos)
        << store->CatalogueError();
}

TEST_F(HouseStoreTest, AStoreThatNeverAnswersLeavesTheGameWaiting) {
    nlohmann::json c = Catalogue();
    c["initialize"] = {{"answers", false}};
    RecordingListener l;
    store = Make(c);
    store->Initialize(&l, Definitions());
    store->WaitIdle();
    now = 1000;
    for (int i = 0; i < 100; ++i) engine::MainThreadQueue::Get().Drain();
    EXPECT_EQ(l.Calls(), 0u);
    EXPECT_FALSE(store->PublicKeyPem().empty());  // started all the same
}

TEST_F(HouseStoreTest, TheSheetsAnswersAndTheStoresRefusals) {
    struct Case {
        const char* name;
        std::string product;
        std::optional<Step> step;  // none: the sheet is not asked
        int reason;                // -1: processed
    };
    const std::vector<Case> cases = {
        {"approved", "coins_a", Step::Buy, -1},
        {"cancelled", "coins_b", Step::Cancel, static_cast<int>(PurchaseFailureReason::UserCancelled)},
        {"declined on the sheet", "coins_a", Step::Decline, static_cast<int>(PurchaseFailureReason::PaymentDeclined)},
        {"declined by the catalogue", "declined", Step::Buy, static_cast<int>(PurchaseFailureReason::PaymentDeclined)},
        {"a reason outside the list goes as it is", "odd_failure", Step::Buy, 9},
        {"unavailable", "sold_out", std::nullopt, static_cast<int>(PurchaseFailureReason::ProductUnavailable)},
        {"not sold", "not_sold", std::nullopt, static_cast<int>(PurchaseFailureReason::ProductUnavailable)},
    };
    RecordingListener l;
    Start(l);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.step) sheet->Queue(*c.step);
        const std::size_t asked = sheet->Requests().size();
        const std::size_t processed = l.processed.size(), failed = l.failed.size();
        l.controller->InitiatePurchase(c.product);
        EXPECT_EQ(l.processed.size() + l.failed.size(), processed + failed);  // never inside the call
        ASSERT_TRUE(Pump([&] { return l.processed.size() + l.failed.size() > processed + failed; }));
        EXPECT_EQ(sheet->Requests().size(), asked + (c.step ? 1 : 0));
        if (c.reason < 0) {
            ASSERT_EQ(l.processed.size(), processed + 1);
            EXPECT_EQ(l.processed.back().definition.id, c.product);
            EXPECT_FALSE(l.processed.back().receipt.empty());
        } else {
            ASSERT_EQ(l.failed.size(), failed + 1);
            EXPECT_EQ(l.failed.back(), std::make_pair(c.product, c.reason));
        }
    }
    // What the sheet showed.
    ASSERT_FALSE(sheet->Requests().empty());
    EXPECT_EQ(sheet->Requests()[0].productId, "coins_a");
    EXPECT_EQ(sheet->Requests()[0].title, "Pouch of coins");
    EXPECT_EQ(sheet->Requests()[0].priceText, "1.99 EUR");
    EXPECT_EQ(l.offMainThread, 0);
}

TEST_F(HouseStoreTest, BeforeTheStartAndWhileASheetIsSilentPurchasesAreRefused) {
    RecordingListener l;
    store = Make();
    store->Initialize(&l, Definitions());
    // Not started yet: the controller is the store's own, reached once it answered.
    ASSERT_TRUE(Pump([&] { return l.initialized == 1; }));
    sheet->Queue(Step::Silence);
    l.controller->InitiatePurchase("coins_a");
    EXPECT_EQ(sheet->Unanswered(), 1u);
    l.controller->InitiatePurchase("coins_b");
    ASSERT_TRUE(Pump([&] { return l.failed.size() == 1; }));
    EXPECT_EQ(l.failed[0], std::make_pair(std::string("coins_b"),
                                          static_cast<int>(PurchaseFailureReason::ExistingPurchasePending)));
    now = 1000;
    for (int i = 0; i < 100; ++i) engine::MainThreadQueue::Get().Drain();
    EXPECT_TRUE(l.processed.empty());  // the silent sheet never answers
    EXPECT_EQ(l.failed.size(), 1u);
}

TEST_F(HouseStoreTest, AnApprovedPurchasesReceiptVerifiesAndAChangedByteDoesNot) {
    RecordingListener l;
    Start(l);
    sheet->Queue(Step::Buy);
    sheet->Queue(Step::Buy);
    Buy(l, "coins_b");
    Buy(l, "coins_b");
    ASSERT_EQ(l.processed.size(), 2u);
    const std::string pem = store->PublicKeyPem();
    const Product& p = l.processed[0];
    EXPECT_TRUE(std::regex_match(
        p.receipt, std::regex(R"(\{"Store":"HouseStore","TransactionID":"[^"]+","Payload":"[A-Za-z0-9+/]+=*","Signature":"[A-Za-z0-9+/]+=*"\})")))
        << p.receipt;
    const std::optional<Receipt> r = ReadReceipt(p.receipt, pem);
    ASSERT_TRUE(r) << p.receipt;
    EXPECT_EQ(r->transactionId, p.transactionID);
    EXPECT_EQ(r->productId, "coins_b");
    EXPECT_EQ(r->purchaseTime, 1767225600123LL);
    EXPECT_EQ(r->payloadBytes, "{\"transactionId\":\"" + p.transactionID +
                                   "\",\"productId\":\"coins_b\",\"purchaseTime\":1767225600123}");
    EXPECT_EQ(r->signatureBytes.size(), 64u);
    // Every byte of the payload and of the signature counts.
    for (std::size_t i = 0; i < r->payloadBytes.size(); ++i) {
        std::string changed = r->payloadBytes;
        changed[i] ^= 0x01;
        ASSERT_FALSE(VerifySignature(changed, r->signatureBytes, pem)) << "payload byte " << i;
    }
    for (std::size_t i = 0; i < r->signatureBytes.size(); ++i) {
        std::string changed = r->signatureBytes;
        changed[i] ^= 0x80;
        ASSERT_FALSE(VerifySignature(r->payloadBytes, changed, pem)) << "signature byte " << i;
    }
    // Another store's key does not verify it.
    const auto otherDir = dir.string() + "_other";
    StoreFolder other(otherDir);
    std::string error;
    ASSERT_TRUE(other.Open(error)) << error;
    EXPECT_FALSE(ReadReceipt(p.receipt, other.PublicKeyPem()));
    std::filesystem::remove_all(otherDir);
    // Each purchase has a transaction of its own.
    EXPECT_NE(l.processed[0].transactionID, l.processed[1].transactionID);
    EXPECT_TRUE(ReadReceipt(l.processed[1].receipt, pem));
}

TEST_F(HouseStoreTest, UnconfirmedPurchasesComeBackAfterARestartAndConfirmedOnesDoNot) {
    std::string kept, confirmed, completed;
    {
        RecordingListener l;
        Start(l);
        for (int i = 0; i < 2; ++i) sheet->Queue(Step::Buy);
        Buy(l, "coins_a");
        Buy(l, "coins_b");
        l.answer = PurchaseProcessingResult::Complete;  // confirmed at once
        sheet->Queue(Step::Buy);
        Buy(l, "noads");
        ASSERT_EQ(l.processed.size(), 3u);
        kept = l.processed[0].transactionID;
        confirmed = l.processed[1].transactionID;
        completed = l.processed[2].transactionID;
        l.controller->ConfirmPendingPurchase(l.processed[1]);
        store.reset();  // the store's thread ends its work first
    }
    std::string firstKey;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        RecordingListener l;
        Start(l);
        if (run == 0) firstKey = store->PublicKeyPem();
        EXPECT_EQ(store->PublicKeyPem(), firstKey);  // the same key pair on the same folder
        ASSERT_TRUE(Pump([&] { return !l.processed.empty(); }));
        for (int i = 0; i < 20; ++i) engine::MainThreadQueue::Get().Drain();
        ASSERT_EQ(l.processed.size(), 1u);
        EXPECT_EQ(l.processed[0].transactionID, kept);
        EXPECT_EQ(l.processed[0].definition.id, "coins_a");
        EXPECT_TRUE(ReadReceipt(l.processed[0].receipt, store->PublicKeyPem()));
        EXPECT_EQ(l.offMainThread, 0);
        store.reset();  // still unconfirmed: it comes back at the next start too
    }
    RecordingListener l;
    Start(l);
    ASSERT_TRUE(Pump([&] { return !l.processed.empty(); }));
    l.controller->ConfirmPendingPurchase(l.processed[0]);
    store.reset();
    RecordingListener after;
    Start(after);
    for (int i = 0; i < 50; ++i) engine::MainThreadQueue::Get().Drain();
    EXPECT_TRUE(after.processed.empty());
    std::ifstream pending(dir / StoreFolder::kPendingFile);
    const nlohmann::json j = nlohmann::json::parse(pending);
    EXPECT_TRUE(j["transactions"].empty()) << j.dump();
}

TEST_F(HouseStoreTest, TheKeyIsPrivateToItsOwnerAndAWiderModeIsNarrowed) {
    RecordingListener l;
    Start(l);
    const std::string pem = store->PublicKeyPem();
    store.reset();
    struct stat st {};
    ASSERT_EQ(::stat((dir / StoreFolder::kKeyFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        std::ifstream key(dir / StoreFolder::kKeyFile);
        std::string first;
        std::getline(key, first);
        EXPECT_EQ(first, "-----BEGIN PRIVATE KEY-----");
    }

    ASSERT_EQ(::chmod((dir / StoreFolder::kKeyFile).c_str(), 0644), 0);
    RecordingListener again;
    Start(again);
    EXPECT_EQ(store->PublicKeyPem(), pem);
    ASSERT_EQ(::stat((dir / StoreFolder::kKeyFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    store.reset();

    // A key that is not a plain file (a link to elsewhere) is refused.
    std::filesystem::remove(dir / StoreFolder::kKeyFile);
    std::filesystem::create_symlink("/etc/hostname", dir / StoreFolder::kKeyFile);
    RecordingListener refused;
    store = Make();
    store->Initialize(&refused, Definitions());
    ASSERT_TRUE(Pump([&] { return !refused.initFailures.empty(); }));
    EXPECT_EQ(refused.initFailures[0], InitializationFailureReason::PurchasingUnavailable);
    EXPECT_TRUE(store->PublicKeyPem().empty());
}

TEST_F(HouseStoreTest, TheDefaultFolderIsBesideTheGamesDataAndTheEnvironmentMovesIt) {
    const char* old = std::getenv(HouseStore::kFolderEnv);
    const std::string saved = old ? old : "";
    ::unsetenv(HouseStore::kFolderEnv);
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-example", 1);
    EXPECT_EQ(HouseStore::DefaultFolder(), std::filesystem::path("/tmp/xdg-example/matchduel-store"));
    ::setenv(HouseStore::kFolderEnv, "/tmp/store-example", 1);
    EXPECT_EQ(HouseStore::DefaultFolder(), std::filesystem::path("/tmp/store-example"));
    if (old)
        ::setenv(HouseStore::kFolderEnv, saved.c_str(), 1);
    else
        ::unsetenv(HouseStore::kFolderEnv);
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
