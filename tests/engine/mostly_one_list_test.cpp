// An entry's sources and outputs: one held in place, more (a join's group,
// a split's channels) in a vector, read back in order however they came.
#include "mostly_one_list.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace sonmira {
namespace {

// Names long enough that none fits in a string's own room: a moved-from or
// dangling one reads as something else.
const std::vector<std::string> names = {
    "/recordings/session one/left channel take.raw",
    "/recordings/session one/right channel take.raw",
    "/recordings/session one/centre channel take.raw",
};

std::vector<std::string> read_back(std::span<const std::string> items) {
    return {items.begin(), items.end()};
}

TEST(mostly_one_list, holds_its_items_in_order_whether_pushed_or_assigned) {
    for (std::size_t count = 0; count <= names.size(); ++count) {
        SCOPED_TRACE(std::to_string(count) + " items");
        const std::vector<std::string> expected(names.begin(), names.begin() + count);
        mostly_one_list<std::string> pushed;
        for (const std::string& name : expected) pushed.push_back(name);
        const mostly_one_list<std::string> assigned = expected;
        const mostly_one_list<std::string>* const lists[] = {&pushed, &assigned};
        for (const mostly_one_list<std::string>* list : lists) {
            EXPECT_EQ(list->size(), count);
            EXPECT_EQ(list->empty(), count == 0);
            EXPECT_EQ(read_back(*list), expected);
            std::vector<std::string> iterated;
            for (const std::string& name : *list) iterated.push_back(name);
            EXPECT_EQ(iterated, expected);
            if (count > 0) {
                EXPECT_EQ(list->front(), expected.front());
                EXPECT_EQ(list->back(), expected.back());
                EXPECT_EQ(list->at(count - 1), expected.back());
            }
            EXPECT_THROW(list->at(count), std::out_of_range);
        }
    }
}

TEST(mostly_one_list, a_copy_is_a_list_of_its_own) {
    for (std::size_t count = 1; count <= names.size(); ++count) {
        SCOPED_TRACE(std::to_string(count) + " items");
        const std::vector<std::string> expected(names.begin(), names.begin() + count);
        mostly_one_list<std::string> original = expected;
        mostly_one_list<std::string> copy = original;
        copy.front() = "/elsewhere/out.pcm";
        copy.push_back("/elsewhere/more.pcm");
        EXPECT_EQ(read_back(original), expected);
        original.clear();
        EXPECT_TRUE(original.empty());
        EXPECT_EQ(copy.size(), count + 1);
        EXPECT_EQ(copy.front(), "/elsewhere/out.pcm");
        EXPECT_EQ(copy.back(), "/elsewhere/more.pcm");
    }
}

} // namespace
} // namespace sonmira
