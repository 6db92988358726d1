// Connecting the transform's pins in the platform's graph: call order, type
// refusals on either side, allocator negotiation, disconnect and reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/transform_input_pin.h"
#include "framework/transform_output_pin.h"
#include "tests/framework/graph_fixture.h"

namespace corvantis::testing {
namespace {

using Calls = std::vector<std::string>;

using ConnectionTest = GraphTest;

// Each half of the connection is compared as a whole call list, so an extra, missing or reordered
// call fails the test. The log is cleared between the halves. On the output side the type is
// settled first (GetMediaType 0, CheckTransform, SetMediaType) and DecideBufferSize runs before
// CompleteConnect, since a buffer size depends on the agreed type.
TEST_F(ConnectionTest, ConnectsBothPinsInTheOrderOfTheContract) {
  ConnectInput();
  EXPECT_EQ(transform_->Calls(),
            (Calls{"CheckConnect in", "CheckInputType", "SetMediaType in", "CompleteConnect in"}));
  transform_->ClearCalls();
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), S_OK);
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckConnect out", "GetMediaType 0", "CheckTransform", "SetMediaType out",
                                        "DecideBufferSize", "CompleteConnect out"}));
  ASSERT_EQ(graph_.ConnectGrabberToRenderer(), S_OK);

  // Both pins, and the platform's pin behind ours, hold the source's type.
  const CMediaType expected = SourceType();
  IPin* const pins[] = {TransformIn(), TransformOut(), graph_.GrabberInput()};
  for (IPin* pin : pins) {
    AM_MEDIA_TYPE held = {};
    ASSERT_EQ(pin->ConnectionMediaType(&held), S_OK);
    // The comparison has to come before FreeMediaType, which releases the format block that
    // ConnectionMediaType allocated for the caller. The struct itself lives on the stack and needs
    // no freeing.
    EXPECT_TRUE(CMediaType(held) == expected);
    FreeMediaType(held);
  }
  AM_MEDIA_TYPE held = {};
  ASSERT_EQ(TransformIn()->ConnectionMediaType(&held), S_OK);
  // If the pin handed out its own format block, the FreeMediaType below would free memory that the
  // pin still uses for its current type.
  EXPECT_NE(held.pbFormat, transform_->InputPin()->CurrentMediaType().pbFormat);  // a copy
  FreeMediaType(held);
  EXPECT_EQ(TransformIn()->ConnectionMediaType(nullptr), E_POINTER);

  ComPtr<IPin> peer;
  ASSERT_EQ(TransformIn()->ConnectedTo(peer.put()), S_OK);
  EXPECT_EQ(peer.get(), static_cast<IPin*>(source_->Pin()));
  ASSERT_EQ(TransformOut()->ConnectedTo(peer.put()), S_OK);
  EXPECT_EQ(peer.get(), graph_.GrabberInput());
  EXPECT_EQ(TransformOut()->ConnectedTo(nullptr), E_POINTER);
}

// Without an input type there is nothing to judge an output type against. The same refusal shows
// up differently by route: Connect returns E_UNEXPECTED, CheckMediaType returns E_INVALIDARG, and
// QueryAccept reduces it to S_FALSE.
TEST_F(ConnectionTest, OutputPinRefusesEverythingWhileTheInputIsUnconnected) {
  EXPECT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), E_UNEXPECTED);
  const CMediaType type = SourceType();
  EXPECT_EQ(transform_->OutputPin()->CheckMediaType(&type), E_INVALIDARG);
  EXPECT_EQ(TransformOut()->QueryAccept(&type), S_FALSE);

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(TransformOut()->EnumMediaTypes(types.put()), S_OK);
  AM_MEDIA_TYPE* proposed = nullptr;
  // Starting from 9 shows that Next really writes the zero, even when it has no type to return.
  ULONG fetched = 9;
  EXPECT_EQ(types->Next(1, &proposed, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  const Calls calls = transform_->Calls();
  // The pin refuses before it reaches the transform's own overrides, so CheckTransform and
  // GetMediaType can rely on a connected input. IndexOf answers -1 for a call that is not in the
  // log.
  EXPECT_EQ(IndexOf(calls, "CheckTransform"), -1);
  EXPECT_EQ(IndexOf(calls, "GetMediaType 0"), -1);
  EXPECT_FALSE(transform_->OutputPin()->IsConnected());
  ComPtr<IPin> peer;
  EXPECT_EQ(graph_.GrabberInput()->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
}

TEST_F(ConnectionTest, InputPinRefusesATypeItsCheckInputTypeRefuses) {
  CCopyTransform::Behaviour refuse;
  refuse.refusedInputSubtype = MEDIASUBTYPE_RGB24;
  transform_->SetBehaviour(refuse);
  const CMediaType type = SourceType();
  // With a complete type given, one attempt is made and the receiving pin's refusal comes back as
  // it is. Without a type, as in the next call, the candidates are tried in turn and the result
  // says that none was acceptable.
  EXPECT_EQ(graph_.ConnectDirect(source_->Pin(), TransformIn(), &type), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(graph_.ConnectDirect(source_->Pin(), TransformIn()), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(TransformIn()->QueryAccept(&type), S_FALSE);
  EXPECT_FALSE(transform_->InputPin()->IsConnected());
  EXPECT_FALSE(source_->Pin()->IsConnected());
  EXPECT_EQ(IndexOf(transform_->Calls(), "CompleteConnect in"), -1);
  EXPECT_EQ(TransformIn()->QueryAccept(nullptr), E_POINTER);
}

TEST_F(ConnectionTest, InputTypeTestsAlsoAskCheckTransformOnceTheOutputIsConnected) {
  ConnectAll();
  ASSERT_EQ(graph_.Stop(), S_OK);
  transform_->ClearCalls();
  const CMediaType rgb32 = MakeRgbType(MEDIASUBTYPE_RGB32, kWidth, kHeight);
  // RGB32 gets past CheckInputType and fails in CheckTransform, as the two logged calls show. An
  // input type that is good by itself must still fit the output type already agreed, or a change
  // upstream would break the downstream connection.
  EXPECT_EQ(TransformIn()->QueryAccept(&rgb32), S_FALSE);  // fine as input, not with RGB24 out
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckInputType", "CheckTransform"}));
  const CMediaType same = SourceType();
  EXPECT_EQ(TransformIn()->QueryAccept(&same), S_OK);
}

TEST_F(ConnectionTest, OutputPinRefusesATypeItsCheckTransformRefuses) {
  ConnectInput();
  CCopyTransform::Behaviour refuse;
  refuse.refusedOutputSubtype = MEDIASUBTYPE_RGB24;
  transform_->SetBehaviour(refuse);
  const CMediaType type = SourceType();
  // The code differs from the input pin's VFW_E_TYPE_NOT_ACCEPTED because here the connecting pin
  // turns the type down itself, before the downstream pin is asked. The direct CheckMediaType call
  // below gives the same code.
  EXPECT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput(), &type), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(TransformOut()->QueryAccept(&type), S_FALSE);
  EXPECT_EQ(transform_->OutputPin()->CheckMediaType(&type), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_FALSE(transform_->OutputPin()->IsConnected());
  // Buffers are not negotiated for a type that was refused, so no allocator is left to undo.
  EXPECT_EQ(IndexOf(transform_->Calls(), "DecideBufferSize"), -1);
}

TEST_F(ConnectionTest, ADownstreamRefusalTriesEveryOfferedTypeAndFails) {
  ConnectInput();
  // Only the major type and subtype are set. That is enough for the grabber to turn down the RGB24
  // that the transform offers, while the transform itself has no objection, so the refusal comes
  // purely from downstream.
  CMediaType rgb32(&MEDIATYPE_Video);
  rgb32.SetSubtype(&MEDIASUBTYPE_RGB32);
  ASSERT_EQ(graph_.GrabberControl()->SetMediaType(&rgb32), S_OK);
  transform_->ClearCalls();
  EXPECT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), VFW_E_NO_ACCEPTABLE_TYPES);
  const Calls calls = transform_->Calls();
  const int first = IndexOf(calls, "GetMediaType 0");
  ASSERT_GE(first, 0);
  // The search starts at the position of the first call, so this proves that position 1 was asked
  // for after position 0. A refused type does not end the loop; running out of types does.
  EXPECT_GT(IndexOf(calls, "GetMediaType 1", first), first);
  EXPECT_EQ(IndexOf(calls, "DecideBufferSize"), -1);
  EXPECT_FALSE(transform_->OutputPin()->IsConnected());
}

// Three candidates, each with its own fate: otherSize fails CheckTransform and is not offered to
// the probe, topDown passes CheckTransform but the probe refuses it, and ours passes both. That
// gives three types tested by the transform and two offered downstream.
TEST_F(ConnectionTest, DownstreamTypesAreTriedFirstThenOursFromPositionZero) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  const CMediaType ours = SourceType();
  const CMediaType otherSize = MakeRgbType(MEDIASUBTYPE_RGB24, 8, 8);  // CheckTransform refuses
  // A negative height marks a top-down bitmap. Width and frame size stay the same, so the
  // transform accepts it, yet the type differs from ours and is missing from the probe's accepted
  // list.
  const CMediaType topDown = MakeRgbType(MEDIASUBTYPE_RGB24, kWidth, -kHeight);  // the probe refuses
  CProbeSink::Behaviour behaviour;
  behaviour.proposed = {otherSize, topDown};
  behaviour.accepted = {ours};
  probe->SetBehaviour(behaviour);
  transform_->ClearCalls();

  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);
  const std::vector<CMediaType> tested = transform_->CheckedOutputTypes();
  ASSERT_EQ(tested.size(), 3u);
  EXPECT_TRUE(tested[0] == otherSize);
  EXPECT_TRUE(tested[1] == topDown);
  EXPECT_TRUE(tested[2] == ours);
  const std::vector<CMediaType> offered = probe->CheckedTypes();
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_TRUE(offered[0] == topDown);
  EXPECT_TRUE(offered[1] == ours);
  // SetMediaType out appears twice because the type is set on our pin before the peer is asked:
  // first for topDown, then for ours. A transform must therefore expect a later SetMediaType to
  // replace one whose connection failed. GetMediaType 0 comes only after both downstream proposals
  // are used up.
  EXPECT_EQ(transform_->Calls(), (Calls{"CheckConnect out", "CheckTransform", "CheckTransform", "SetMediaType out",
                                        "GetMediaType 0", "CheckTransform", "SetMediaType out",
                                        "DecideBufferSize", "CompleteConnect out"}));
  EXPECT_TRUE(transform_->OutputPin()->CurrentMediaType() == ours);
}

TEST_F(ConnectionTest, BufferSizesAreDecidedWithTheDownstreamsAllocatorAndRequirements) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  CProbeSink::Behaviour behaviour;
  behaviour.hasRequirements = true;
  // The fields are buffer count, buffer size, alignment and prefix. Four different values make a
  // swapped field visible in the checks below.
  behaviour.requirements = {3, 10, 16, 8};
  probe->SetBehaviour(behaviour);
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);

  const auto decisions = transform_->BufferDecisions();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].request.cBuffers, 3);
  EXPECT_EQ(decisions[0].request.cbBuffer, 10);
  EXPECT_EQ(decisions[0].request.cbAlign, 16);
  EXPECT_EQ(decisions[0].request.cbPrefix, 8);
  EXPECT_EQ(decisions[0].result, S_OK);
  EXPECT_EQ(decisions[0].allocator, probe->Pin()->Allocator());  // the probe's own, as notified
  EXPECT_EQ(transform_->OutputPin()->Allocator(), probe->Pin()->Allocator());
  ALLOCATOR_PROPERTIES granted = {};
  ASSERT_EQ(probe->Pin()->Allocator()->GetProperties(&granted), S_OK);
  // The downstream's figures are a starting point for DecideBufferSize. The transform replaced the
  // count of 3 with 1 and the size of 10 with a full frame, while alignment 16 and prefix 8 passed
  // through untouched.
  EXPECT_EQ(granted.cBuffers, 1);  // what the transform asked for
  EXPECT_EQ(granted.cbBuffer, kFrameBytes);
  EXPECT_EQ(granted.cbAlign, 16);
  EXPECT_EQ(granted.cbPrefix, 8);
}

// An allocator cannot place buffers on multiples of zero, so a downstream that fills in its
// requirements with zeros must not have that zero passed on as its alignment.
TEST_F(ConnectionTest, AnAlignmentOfZeroIsAskedForAsOne) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  CProbeSink::Behaviour behaviour;
  behaviour.hasRequirements = true;
  behaviour.requirements = {0, 0, 0, 0};
  probe->SetBehaviour(behaviour);
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);
  const auto decisions = transform_->BufferDecisions();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].request.cbAlign, 1);
}

TEST_F(ConnectionTest, AFailedBufferDecisionIsTriedOnceMoreWithOurOwnAllocator) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  CProbeSink::Behaviour sink;
  sink.hasRequirements = true;
  sink.requirements = {2, 16, 0, 4};
  probe->SetBehaviour(sink);
  CCopyTransform::Behaviour behaviour;
  // The first DecideBufferSize fails and the next succeeds, which drives the pin from the
  // downstream's allocator to its fallback.
  behaviour.failingBufferDecisions = 1;
  transform_->SetBehaviour(behaviour);
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), S_OK);

  const auto decisions = transform_->BufferDecisions();
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].result, E_FAIL);
  EXPECT_EQ(decisions[1].result, S_OK);
  EXPECT_NE(decisions[0].allocator, nullptr);
  EXPECT_NE(decisions[1].allocator, decisions[0].allocator);
  // The structure is four longs without padding, so a byte comparison is valid. The second attempt
  // must start from the downstream's requirements again, not from anything the failed attempt left
  // behind. The values are {2, 16, 0, 4} with the alignment raised from 0 to 1.
  EXPECT_EQ(std::memcmp(&decisions[0].request, &decisions[1].request, sizeof(ALLOCATOR_PROPERTIES)), 0);
  EXPECT_EQ(decisions[1].request.cBuffers, 2);
  EXPECT_EQ(decisions[1].request.cbBuffer, 16);
  EXPECT_EQ(decisions[1].request.cbAlign, 1);
  EXPECT_EQ(decisions[1].request.cbPrefix, 4);
  EXPECT_EQ(transform_->OutputPin()->Allocator(), decisions[1].allocator);
  EXPECT_EQ(probe->Pin()->Allocator(), decisions[1].allocator);  // the downstream was told

  // Streaming two frames shows that the fallback allocator is usable and not merely recorded on
  // both pins; the probe should log one Receive for each.
  RunGraph();
  EXPECT_EQ(PushFrame(0), S_OK);
  EXPECT_EQ(PushFrame(1), S_OK);
  const Calls received = probe->Calls();
  EXPECT_EQ(std::count(received.begin(), received.end(), "Receive"), 2);
}

TEST_F(ConnectionTest, WhenBothBufferDecisionsFailNothingStaysConnected) {
  ConnectInput();
  CProbeSink* probe = AddProbe();
  CCopyTransform::Behaviour behaviour;
  behaviour.failingBufferDecisions = 2;
  transform_->SetBehaviour(behaviour);
  // The error of the failed decision reaches the caller unchanged. By then both pins had agreed on
  // a type, so the failure has to undo the connection on both sides, drop the allocator and finish
  // with BreakConnect out.
  EXPECT_EQ(graph_.ConnectDirect(TransformOut(), probe->Pin()), E_FAIL);
  EXPECT_EQ(transform_->BufferDecisions().size(), 2u);
  EXPECT_FALSE(transform_->OutputPin()->IsConnected());
  EXPECT_EQ(transform_->OutputPin()->Allocator(), nullptr);
  EXPECT_FALSE(probe->Pin()->IsConnected());
  const Calls calls = transform_->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "BreakConnect out");
}

// Under Wine the Null Renderer's pin answers GetAllocator without an
// allocator: ours must carry the frames.
TEST_F(ConnectionTest, ThePlatformRendererTakesFramesFromTheAllocatorWeDecided) {
  ConnectInput();
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), graph_.RendererInput()), S_OK);
  // The number of decisions is left open because it depends on whether the platform's renderer
  // supplies an allocator. The last decision is the one that counts, so the checks use back().
  const auto decisions = transform_->BufferDecisions();
  ASSERT_FALSE(decisions.empty());
  EXPECT_EQ(decisions.back().result, S_OK);
  ASSERT_NE(transform_->OutputPin()->Allocator(), nullptr);
  EXPECT_EQ(transform_->OutputPin()->Allocator(), decisions.back().allocator);
  RunGraph();
  EXPECT_EQ(PushFrame(0), S_OK);
  EXPECT_EQ(PushFrame(1), S_OK);
  EXPECT_EQ(transform_->TransformCount(), 2);
  ASSERT_EQ(source_->DeliverEndOfStream(), S_OK);
  EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kDeadlockTimeoutMs));
}

TEST_F(ConnectionTest, DisconnectsOnlyWhenStoppedAndReconnects) {
  ConnectAll();
  RunGraph();
  ASSERT_EQ(PushFrame(0), S_OK);
  EXPECT_EQ(TransformIn()->Disconnect(), VFW_E_NOT_STOPPED);
  // The state is tested before the connection: this same call gives VFW_E_ALREADY_CONNECTED once
  // the graph has stopped.
  EXPECT_EQ(TransformOut()->Connect(graph_.GrabberInput(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(graph_.Stop(), S_OK);

  // Taken while the input is still connected, so that the disconnection below makes it stale.
  ComPtr<IEnumMediaTypes> staleTypes;
  ASSERT_EQ(TransformOut()->EnumMediaTypes(staleTypes.put()), S_OK);
  EXPECT_EQ(TransformOut()->Connect(graph_.GrabberInput(), nullptr), VFW_E_ALREADY_CONNECTED);

  // The graph's Disconnect breaks only the pin it is given, so both ends of each connection are
  // disconnected in turn.
  ASSERT_EQ(graph_.Graph()->Disconnect(TransformOut()), S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(graph_.GrabberInput()), S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(source_->Pin()), S_OK);
  ASSERT_EQ(graph_.Graph()->Disconnect(TransformIn()), S_OK);
  EXPECT_EQ(TransformIn()->Disconnect(), S_FALSE);
  for (IPin* pin : {TransformIn(), TransformOut()}) {
    // A non-null value that is never dereferenced; it shows that a failing ConnectedTo clears the
    // caller's pointer.
    IPin* peer = reinterpret_cast<IPin*>(this);
    EXPECT_EQ(pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    AM_MEDIA_TYPE held;
    // The fill stands for an uninitialised struct. The pin has to reset it even on failure, since
    // a caller may free or copy it afterwards and would otherwise follow a garbage pbFormat.
    std::memset(&held, 0xCC, sizeof(held));
    EXPECT_EQ(pin->ConnectionMediaType(&held), VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(CMediaType(held) == CMediaType());
    EXPECT_EQ(held.pbFormat, nullptr);
    EXPECT_EQ(held.pUnk, nullptr);
  }
  const Calls calls = transform_->Calls();
  EXPECT_GE(IndexOf(calls, "BreakConnect in"), 0);
  EXPECT_GE(IndexOf(calls, "BreakConnect out"), 0);

  // The output pin's types changed with the input's connection.
  AM_MEDIA_TYPE* proposed = nullptr;
  ULONG fetched = 9;
  EXPECT_EQ(staleTypes->Next(1, &proposed, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(staleTypes->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  // Reset brings the enumerator up to date. It then finds no types, because the output pin has
  // none to propose while the input is unconnected.
  ASSERT_EQ(staleTypes->Reset(), S_OK);
  EXPECT_EQ(staleTypes->Next(1, &proposed, &fetched), S_FALSE);

  ConnectInput();
  // The link from the grabber to the renderer was not among those broken above, so ConnectOutput,
  // which would make it again, is not used.
  ASSERT_EQ(graph_.ConnectDirect(TransformOut(), graph_.GrabberInput()), S_OK);
  RunGraph();
  ASSERT_EQ(PushFrame(1), S_OK);
  ASSERT_EQ(source_->DeliverEndOfStream(), S_OK);
  EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kDeadlockTimeoutMs));
  const auto samples = graph_.Recorder().Samples();
  // The recorder keeps samples across the reconnection: index 0 is the frame from before it, index
  // 1 the frame just pushed.
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].bytes, FrameBytesOf(1));
}

TEST_F(ConnectionTest, OutputTypesComeFromGetMediaTypeOnceTheInputIsConnected) {
  ConnectInput();
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(TransformOut()->EnumMediaTypes(types.put()), S_OK);
  AM_MEDIA_TYPE* proposed[2] = {};
  ULONG fetched = 0;
  // S_FALSE means fewer than asked for, not nothing: one type was delivered and belongs to the
  // caller. DeleteMediaType frees both the struct and its format block, whereas FreeMediaType
  // would leave the struct allocated.
  EXPECT_EQ(types->Next(2, proposed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_TRUE(CMediaType(*proposed[0]) == SourceType());
  DeleteMediaType(proposed[0]);
  ASSERT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Skip(1), S_OK);
  EXPECT_EQ(types->Skip(1), S_FALSE);
  ComPtr<IEnumMediaTypes> clone;
  ASSERT_EQ(types->Clone(clone.put()), S_OK);
  // The clone copies the position as well. The original stood at the end after skipping its single
  // type, so the clone has nothing left either.
  EXPECT_EQ(clone->Next(1, proposed, &fetched), S_FALSE);
  // The count may be left out only when a single item is asked for; otherwise the caller could not
  // tell how many entries were filled.
  EXPECT_EQ(types->Next(2, proposed, nullptr), E_INVALIDARG);
  EXPECT_EQ(types->Next(1, nullptr, &fetched), E_POINTER);

  // The input pin proposes nothing.
  ComPtr<IEnumMediaTypes> inputTypes;
  ASSERT_EQ(TransformIn()->EnumMediaTypes(inputTypes.put()), S_OK);
  EXPECT_EQ(inputTypes->Next(1, proposed, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

}  // namespace
}  // namespace corvantis::testing
