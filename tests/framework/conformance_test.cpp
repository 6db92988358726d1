// Generic transform-filter behaviour that the platform's own filters keep,
// checked on our copy transform in the platform's Filter Graph Manager: a
// pin enumerator's Skip past the end, and an input pin's ReceiveCanBlock
// answering for what lies downstream.
#include <gtest/gtest.h>

#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {
namespace {

class ConformanceTest : public GraphTest {
 protected:
  ComPtr<IEnumPins> Pins() {
    ComPtr<IEnumPins> pins;
    EXPECT_EQ(transform_->EnumPins(pins.put()), S_OK);
    return pins;
  }
  // The pin Next hands out now, or null when it hands out none.
  ComPtr<IPin> NextPin(IEnumPins* pins) {
    ComPtr<IPin> pin;
    ULONG fetched = 9;
    const HRESULT hr = pins->Next(1, pin.put(), &fetched);
    EXPECT_EQ(fetched, hr == S_OK ? 1u : 0u);
    return pin;
  }
  HRESULT InputCanBlock() {
    ComPtr<IMemInputPin> input;
    EXPECT_EQ(TransformIn()->QueryInterface(IID_IMemInputPin, input.put_void()), S_OK);
    return input ? input->ReceiveCanBlock() : E_NOINTERFACE;
  }
};

// From position `start` (of the two pins), Skip(`count`) answers `result`
// and leaves Next at pin `next` (-1: at the end).
struct SkipCase {
  int start;
  ULONG count;
  HRESULT result;
  int next;
};
const SkipCase kSkipCases[] = {
    {0, 0, S_OK, 0},    {0, 1, S_OK, 1},     {0, 2, S_OK, -1},   {0, 3, S_FALSE, 0},
    {1, 1, S_OK, -1},   {1, 2, S_FALSE, 1},  {2, 0, S_OK, -1},   {2, 1, S_FALSE, -1},
    {0, 0xFFFFFFFFu, S_FALSE, 0},
};

TEST_F(ConformanceTest, PinSkipPastTheEndAnswersSFalseAndKeepsThePosition) {
  ConnectAll();
  for (const SkipCase& c : kSkipCases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.start << " skip " << c.count);
    ComPtr<IEnumPins> pins = Pins();
    ASSERT_TRUE(pins);
    for (int i = 0; i < c.start; ++i) ASSERT_TRUE(NextPin(pins.get()));
    EXPECT_EQ(pins->Skip(c.count), c.result);
    ComPtr<IPin> next = NextPin(pins.get());
    EXPECT_EQ(next.get(), c.next < 0 ? nullptr : transform_->GetPin(c.next));
  }
}

TEST_F(ConformanceTest, FailedSkipLeavesALaterSkipFromTheStartWhole) {
  ComPtr<IEnumPins> pins = Pins();
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->Skip(3), S_FALSE);
  EXPECT_EQ(pins->Skip(2), S_OK) << "the failed Skip did not move";
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  // The clone starts where the enumerator stands: at the end.
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(clone.put()), S_OK);
  EXPECT_FALSE(NextPin(clone.get()));
}

TEST_F(ConformanceTest, ReceiveCanBlockAnswersForTheDownstreamPin) {
  ConnectInput();
  EXPECT_EQ(InputCanBlock(), S_FALSE) << "no downstream pin";

  // The platform's Sample Grabber: our input answers as its input does.
  ConnectOutput();
  ComPtr<IMemInputPin> grabber;
  ASSERT_EQ(graph_.GrabberInput()->QueryInterface(IID_IMemInputPin, grabber.put_void()), S_OK);
  EXPECT_EQ(InputCanBlock(), grabber->ReceiveCanBlock() == S_FALSE ? S_FALSE : S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(TransformOut()), S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(graph_.GrabberInput()), S_OK);
  EXPECT_EQ(InputCanBlock(), S_FALSE) << "disconnected again";

  // A downstream pin of our own that says either.
  CProbeSink* probe = AddProbe();
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);
  EXPECT_EQ(InputCanBlock(), S_OK) << "a sink's pin may block";
  CProbeSink::Behaviour never;
  never.receiveNeverBlocks = true;
  probe->SetBehaviour(never);
  EXPECT_EQ(probe->Pin()->ReceiveCanBlock(), S_FALSE);
  EXPECT_EQ(InputCanBlock(), S_FALSE) << "the one downstream pin never blocks";

  // The answer holds while the graph runs.
  RunGraph();
  EXPECT_EQ(InputCanBlock(), S_FALSE);
  probe->SetBehaviour(CProbeSink::Behaviour());
  EXPECT_EQ(InputCanBlock(), S_OK);
  ASSERT_EQ(graph_.Stop(), S_OK);
}

}  // namespace
}  // namespace corvantis::testing
