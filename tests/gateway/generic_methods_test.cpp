// The gateway's generic methods, as a descriptor names them: the empty method
// changes nothing, each stub stores its text in the root instance and nowhere
// else, and "none" names no method.
#include "gateway/corvane/generic_methods.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/sim/instance_builder.h"

namespace {

TEST(GenericMethods, EachDoesWhatItsNameSays) {
  struct Case {
    GenericMethod generic;
    BlockMethodFn method;
    const char* stored;  // in the root's errorStatus; null: nothing changes
  };
  const Case cases[] = {
      {GenericMethod::doNothing, mdlDoNothing, nullptr},
      {GenericMethod::noVariableSampleTime, mdlNoVariableSampleTime, kNoVariableSampleTimeMessage},
      {GenericMethod::noZeroCrossings, mdlNoZeroCrossings, kNoZeroCrossingsMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.generic));
    ASSERT_EQ(genericMethod(c.generic), c.method);
    sim::HostInstance root;
    sim::HostInstance child;
    child.setRoot(root.block());
    BlockInstance before;
    std::memcpy(&before, child.block(), sizeof before);
    genericMethod(c.generic)(child.block());
    EXPECT_EQ(root.block()->errorStatus, c.stored);
    EXPECT_EQ(std::memcmp(&before, child.block(), sizeof before), 0);
  }
  EXPECT_EQ(genericMethod(GenericMethod::none), nullptr);
}

// A later error overwrites an earlier one.
TEST(GenericMethods, ALaterStubOverwritesTheRootsMessage) {
  sim::HostInstance root;
  mdlNoZeroCrossings(root.block());
  mdlNoVariableSampleTime(root.block());
  EXPECT_EQ(root.block()->errorStatus, kNoVariableSampleTimeMessage);
}

}  // namespace
