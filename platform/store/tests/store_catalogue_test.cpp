// The store's catalogue file: the shipped one reads, and each kind of bad entry is refused
// with an error naming it.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/store/StoreCatalogue.h"

using namespace platform::store;

namespace {

// Baseline catalogue that passes Parse, built anew on each call so a caller may alter its copy.
// Product "a" leaves out "available" and "failure" so the defaults get exercised, while "b" sets
// both. It must stay valid: the refusal cases break one spot in it and blame that spot for the
// error.
nlohmann::json Good() {
    return nlohmann::json::parse(R"({"initialize": {"delaySeconds": 0.5, "failures": 1},
      "purchaseDelaySeconds": 0.25,
      "products": [{"id": "a", "title": "A", "price": "1.99", "currency": "EUR"},
                   {"id": "b", "title": "B", "price": "120", "currency": "JPY", "available": false, "failure": 3}]})");
}

TEST(StoreCatalogue, AGoodCatalogueReadsExactly) {
    StoreCatalogue c;
    std::string error;
    ASSERT_TRUE(StoreCatalogue::Parse(Good(), c, error)) << error;
    // An assertion rather than an expectation, because the lines below index both products.
    ASSERT_EQ(c.products.size(), 2u);
    EXPECT_EQ(c.products[0].priceText, "1.99");
    EXPECT_DOUBLE_EQ(c.products[0].price, 1.99);
    EXPECT_TRUE(c.products[0].available);
    // A product without a "failure" entry tests as false, which keeps "no failure" apart from a
    // stored code such as the 3 of product "b".
    EXPECT_FALSE(c.products[0].failure);
    EXPECT_DOUBLE_EQ(c.products[1].price, 120);
    EXPECT_FALSE(c.products[1].available);
    EXPECT_EQ(c.products[1].failure, 3);
    EXPECT_DOUBLE_EQ(c.initializeDelay, 0.5);
    EXPECT_EQ(c.initializeFailures, 1);
    EXPECT_DOUBLE_EQ(c.purchaseDelay, 0.25);
    // Comparing addresses shows that Find returns a pointer into c.products itself, not to a copy,
    // so the result depends on that vector staying unchanged. The lookup is case-sensitive.
    EXPECT_EQ(c.Find("b"), &c.products[1]);
    EXPECT_EQ(c.Find("B"), nullptr);
}

TEST(StoreCatalogue, BadEntriesAreRefusedWithTheirNames) {
    struct Case {
        const char* pointer;
        nlohmann::json value;
        std::string error;
    };
    // Each row puts one value at a JSON pointer and gives text the error must contain, often just
    // its start. Products are named by index and id as they stand after the change: giving product
    // 1 the id "a" yields `product 1 ("a")`, and an empty id leaves the parentheses out.
    const std::vector<Case> cases = {
        {"/products/0/price", 1.99, "product 0 (\"a\"): \"price\" must be a decimal text"},
        {"/products/0/price", "1,99", "product 0 (\"a\"): \"price\""},
        {"/products/0/price", "-1", "product 0 (\"a\"): \"price\""},
        {"/products/0/price", "1.9999", "product 0 (\"a\"): \"price\""},
        {"/products/1/currency", "€", "product 1 (\"b\"): \"currency\" must be an ISO 4217 code"},
        {"/products/1/currency", "eur", "product 1 (\"b\"): \"currency\""},
        {"/products/1/currency", "XYZ", "product 1 (\"b\"): \"currency\""},
        {"/products/1/id", "a", "product 1 (\"a\"): the id is listed twice"},
        {"/products/1/id", "", "product 1: \"id\" must be a non-empty text"},
        {"/products/0/title", nullptr, "product 0 (\"a\"): \"title\""},
        {"/products/0/failure", "Sometimes", "product 0 (\"a\"): \"failure\""},
        {"/products/0/available", "yes", "product 0 (\"a\"): \"available\""},
        {"/products/0/prise", "1", "product 0 (\"a\"): unknown field \"prise\""},
        {"/initialize/delaySeconds", -1, "\"initialize\": \"delaySeconds\""},
        {"/initialize/failures", 1.5, "\"initialize\": \"failures\""},
        {"/initialize/failureReason", "Busy", "\"initialize\": \"failureReason\""},
        {"/purchaseDelaySeconds", "soon", "\"purchaseDelaySeconds\""},
        {"/products", nlohmann::json::object(), "\"products\" must be a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " = " + c.value.dump());
        nlohmann::json j = Good();
        // Indexing by pointer overwrites an existing key and creates a missing one. So
        // "/products/0/prise" adds a field beside the valid "price", and the unknown name is the
        // sole fault.
        j[nlohmann::json::json_pointer(c.pointer)] = c.value;
        StoreCatalogue out;
        std::string error;
        EXPECT_FALSE(StoreCatalogue::Parse(j, out, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(StoreCatalogue, TheShippedCatalogueReads) {
    std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Store/StoreCatalogue.json");
    // Stops here when the file did not open, since parsing an unreadable stream would throw
    // instead of giving a plain failure.
    ASSERT_TRUE(in);
    StoreCatalogue c;
    std::string error;
    ASSERT_TRUE(StoreCatalogue::Parse(nlohmann::json::parse(in), c, error)) << error;
    // These ids must be present in the shipped file; further products do not fail the test.
    for (const char* id : {"coins_small", "coins_medium", "coins_large", "boosters_pack", "noads", "special_offer",
                           "booster_ovni", "booster_fresbee", "booster_black_hole", "booster_king_dog", "roulette"})
        EXPECT_NE(c.Find(id), nullptr) << id;
    EXPECT_TRUE(c.answersInitialize);
    EXPECT_EQ(c.initializeFailures, 0);
}

}  // namespace
