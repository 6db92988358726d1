/*
 * Plays random calls against one filter and a model of it, and fails where the two differ. Step
 * draws an action by weight; the action's method draws the arguments, usually takes the expected
 * answer from the model, and compares it with the filter's. Step then reads the filter's visible
 * state back and holds it against the model's. The model's calls also move its state, so a call
 * that visibly changes the filter must reach both sides. The draws share one generator, so adding,
 * dropping or reordering one changes what a seed replays.
 */
#include "tests/hardening/fuzz/fuzz_session.h"

#include <gtest/gtest.h>

#include "framework/platform.h"

#include <climits>
#include <sstream>

#include "framework/media_type.h"
#include "framework/transform_input_pin.h"
#include "framework/unknown.h"
#include "tests/hardening/fuzz/borrowed_media_type.h"
#include "tests/hardening/fuzz/fault_report.h"
#include "tests/hardening/fuzz/fuzz_text.h"

namespace corvantis::testing {
namespace {

struct Weighted {
  FuzzAction action;
  uint32_t weight;
};

// The weights are shares of their sum, 90, not percentages: a frame comes up 24 times in 90, a
// disconnect once. The order of the rows matters too, since Step walks them to turn a number into
// an action.
const Weighted kActions[] = {
    {FuzzAction::kConnect, 8},          {FuzzAction::kDisconnect, 1},
    {FuzzAction::kCheckInputType, 6},   {FuzzAction::kInputQueryAccept, 3},
    {FuzzAction::kOutputQueryAccept, 3}, {FuzzAction::kCheckTransform, 9},
    {FuzzAction::kPutSize, 8},          {FuzzAction::kPutFlag, 4},
    {FuzzAction::kPutMethod, 6},        {FuzzAction::kPutMediaType, 5},
    {FuzzAction::kPutExtra, 1},         {FuzzAction::kSetMediaType, 2},
    {FuzzAction::kGetMediaType, 3},     {FuzzAction::kNullGetters, 2},
    {FuzzAction::kDecideBufferSize, 5}, {FuzzAction::kFrame, 24},
};

}  // namespace

// Sizes are printed width first, the reverse of the height-first order that get_Size and put_Size
// take.
std::string Describe(const Readback& r) {
  std::ostringstream text;
  text << "size " << r.width << " x " << r.height << " flag " << r.flag << ", input " << r.inWidth
       << " x " << r.inHeight << ", stored ";
  Describe(r.stored, text);
  text << ", connected " << r.connected << " ";
  Describe(r.connection, text);
  return text.str();
}

// Draws a number only while unconnected; once connected, the output types are built on the subtype
// the model recorded at connection.
GUID FuzzSession::StreamSubtype() {
  if (model_.Connected()) return model_.ConnectedSubtype();
  return random_.OneIn(2) ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
}

// The object count is taken in the initializer list, before the filter exists, so that the
// destructor can demand the same count again.
FuzzSession::FuzzSession(FuzzRandom& random, FuzzCounts& counts)
    : random_(random),
      counts_(counts),
      baselineObjects_(ActiveObjectCount()),
      hostile_(random, &unknown_) {
  HRESULT hr = S_OK;
  filter_ = static_cast<CScaleFilter*>(CScaleFilter::CreateInstance(nullptr, &hr));
  if (filter_) {
    // owner_ holds the reference that keeps the filter alive. filter_, input_ and output_ are
    // plain pointers that this class never releases.
    filter_->NonDelegatingQueryInterface(IID_IBaseFilter, owner_.put_void());
    input_ = filter_->GetPin(0);
    output_ = filter_->GetPin(1);
  }
  for (int mode = 0; mode < 2; ++mode) {
    const GuardMode m = mode == 0 ? GuardMode::kAfter : GuardMode::kBefore;
    decide_[mode] = GuardedAllocator::Create(m);
    in_[mode] = GuardedAllocator::Create(m);
    out_[mode] = GuardedAllocator::Create(m);
  }
  // Gives Step a "before" state for its first case, and checks that a new filter and a new model
  // already agree.
  last_ = Read();
  ExpectModel(last_);
}

// The order matters: each count is checked only after its holders have let go. The pin is
// disconnected and the filter dropped before the upstream references are counted, and framework
// objects are counted last, after the allocators are released.
FuzzSession::~FuzzSession() {
  if (input_) input_->Disconnect();
  input_ = output_ = nullptr;
  filter_ = nullptr;
  owner_.reset();
  EXPECT_EQ(connector_.References(), 0) << "the input pin kept a reference on its upstream pin" << Where();
  for (auto& slot : types_) {
    // The session's own types may still hold pUnk references, so they are emptied before unknown_
    // is counted.
    for (GuardedMediaType& type : slot) type.AssignWithoutBlock(AM_MEDIA_TYPE{}, 0);
  }
  EXPECT_EQ(unknown_.count(), 0) << "pUnk references left behind" << Where();
  for (GuardedAllocator** set : {decide_, in_, out_}) {
    for (int mode = 0; mode < 2; ++mode) {
      if (!set[mode]) continue;
      EXPECT_EQ(set[mode]->Outstanding(), 0) << Where();
      set[mode]->Decommit();
      // Release returns the references that remain, so 0 means that the session's was the last
      // one.
      EXPECT_EQ(set[mode]->Release(), 0u) << "an allocator is still referenced" << Where();
    }
  }
  EXPECT_EQ(ActiveObjectCount(), baselineObjects_) << "framework objects left alive" << Where();
}

void FuzzSession::Step() {
  ASSERT_NE(filter_, nullptr);
  uint32_t total = 0;
  for (const Weighted& w : kActions) total += w.weight;
  // The number drawn is used up row by row. With 10, kConnect takes 8 and leaves 2, kDisconnect
  // takes 1 and leaves 1, and 1 is below kCheckInputType's 6, so that action is chosen.
  uint32_t pick = random_.Below(total);
  FuzzAction action = FuzzAction::kFrame;
  for (const Weighted& w : kActions) {
    if (pick < w.weight) {
      action = w.action;
      break;
    }
    pick -= w.weight;
  }
  // The swap comes before the name and the counter are set, so such a case is reported and counted
  // as kPutSize.
  if (action == FuzzAction::kFrame && FrameTooCostly()) action = FuzzAction::kPutSize;
  // Filed before the call, so that a message raised during it names this case; the detail is
  // emptied so that the previous case's text cannot linger.
  CurrentWhere().action = FuzzActionName(action);
  CurrentWhere().detail[0] = '\0';
  ++counts_.perAction[static_cast<int>(action)];
  // The case methods return nothing; Step learns of a refusal by seeing this counter move.
  const uint64_t refusedBefore = counts_.refused;

  switch (action) {
    case FuzzAction::kConnect: Connect(); break;
    case FuzzAction::kDisconnect: Disconnect(); break;
    case FuzzAction::kCheckInputType: CheckInputType(); break;
    case FuzzAction::kInputQueryAccept: InputQueryAccept(); break;
    case FuzzAction::kOutputQueryAccept: OutputQueryAccept(); break;
    case FuzzAction::kCheckTransform: CheckTransform(); break;
    case FuzzAction::kPutSize: PutSize(false); break;
    case FuzzAction::kPutFlag: PutFlag(); break;
    case FuzzAction::kPutMethod: PutMethod(); break;
    case FuzzAction::kPutMediaType: PutMediaType(); break;
    case FuzzAction::kPutExtra: PutExtra(); break;
    case FuzzAction::kSetMediaType: SetMediaType(); break;
    case FuzzAction::kGetMediaType: GetMediaType(); break;
    case FuzzAction::kNullGetters: NullGetters(); break;
    case FuzzAction::kDecideBufferSize: DecideBufferSize(); break;
    case FuzzAction::kFrame: Frame(); break;
    case FuzzAction::kCount: break;
  }
  ++counts_.inputs;

  // Whatever the call, what the host reads back is what the model holds;
  // and a refusal leaves it exactly as it was before the call.
  const Readback now = Read();
  ExpectModel(now);
  if (counts_.refused != refusedBefore && action != FuzzAction::kFrame) {
    EXPECT_TRUE(now == last_) << "a refused call changed what the host reads back:\n  before "
                              << Describe(last_) << "\n  after " << Describe(now) << Where();
  }
  last_ = now;
}

// The getters hand out types the caller must free, so each is recorded first and freed afterwards.
Readback FuzzSession::Read() {
  Readback r;
  EXPECT_HR(filter_->get_Size(&r.height, &r.width, &r.flag), S_OK);
  EXPECT_HR(filter_->get_InputSize(&r.inHeight, &r.inWidth), S_OK);
  AM_MEDIA_TYPE type{};
  EXPECT_HR(filter_->get_MediaType(&type), S_OK);
  r.stored = RecordOf(type);
  FreeMediaType(type);
  AM_MEDIA_TYPE connection{};
  const HRESULT hr = input_->ConnectionMediaType(&connection);
  r.connected = hr == S_OK;
  if (!r.connected) {
    EXPECT_HR(hr, VFW_E_NOT_CONNECTED);
  }
  // Recorded even when the pin is not connected, so what it leaves in the type then is compared
  // with the model as well.
  r.connection = RecordOf(connection);
  FreeMediaType(connection);
  AM_MEDIA_TYPE none{};
  // The session connects only the input pin, so the output pin must give this answer after every
  // case.
  EXPECT_HR(output_->ConnectionMediaType(&none), VFW_E_NOT_CONNECTED);
  FreeMediaType(none);
  return r;
}

void FuzzSession::ExpectModel(const Readback& r) {
  Readback expected;
  expected.height = model_.OutHeight();
  expected.width = model_.OutWidth();
  expected.flag = model_.Flag();
  expected.inHeight = model_.InHeight();
  expected.inWidth = model_.InWidth();
  expected.stored = model_.Stored();
  expected.connected = model_.Connected();
  expected.connection = model_.ConnectedType();
  EXPECT_TRUE(r == expected) << "the filter holds what its documented rules do not give:\n  filter "
                             << Describe(r) << "\n  model  " << Describe(expected) << Where();
}

// Of 20 picks, 0 and 1 pass a null argument. Picks 2 to 5 try a second connection if one exists,
// and must be refused. The others connect anew, dropping an existing connection first; while
// unconnected, 2 to 5 do so too.
void FuzzSession::Connect() {
  const uint32_t pick = random_.Below(20);
  GuardedMediaType& type = Type(0);
  hostile_.InputType(type);
  DescribeCase("%s", TypeText(type.get()).c_str());
  if (pick == 0) {
    DescribeCase("no upstream pin");
    // E_POINTER is expected whether or not the pin is connected, so the null test has to come
    // before the connection test in the filter.
    const HRESULT hr = input_->ReceiveConnection(nullptr, type.get());
    EXPECT_HR(hr, E_POINTER);
    Refused(hr);
    return;
  }
  if (pick == 1) {
    DescribeCase("no type");
    const HRESULT hr = input_->ReceiveConnection(&connector_, nullptr);
    EXPECT_HR(hr, E_POINTER);
    Refused(hr);
    return;
  }
  if (model_.Connected() && pick < 6) {
    const HRESULT hr = input_->ReceiveConnection(&connector_, type.get());
    EXPECT_HR(hr, VFW_E_ALREADY_CONNECTED);
    Refused(hr);
    return;
  }
  if (model_.Connected()) {
    EXPECT_HR(input_->Disconnect(), S_OK);
    model_.Disconnect();
    EXPECT_EQ(connector_.References(), 0) << Where();
    last_ = Read();  // a refusal below must leave the disconnected state
  }
  const HRESULT expected = model_.ReceiveConnection(*type);
  const HRESULT hr = input_->ReceiveConnection(&connector_, type.get());
  EXPECT_HR(hr, expected);
  Refused(hr);
  // A successful connection holds exactly one reference on the upstream pin; a refused one must
  // hold none.
  EXPECT_EQ(connector_.References(), hr == S_OK ? 1 : 0) << Where();
}

void FuzzSession::Disconnect() {
  const HRESULT hr = input_->Disconnect();
  // The expected answer depends on the state before the call, so it is read before the model is
  // disconnected. S_FALSE for a repeated disconnect is not counted as a refusal.
  EXPECT_HR(hr, model_.Connected() ? S_OK : S_FALSE);
  model_.Disconnect();
  EXPECT_EQ(connector_.References(), 0) << Where();
}

void FuzzSession::CheckInputType() {
  GuardedMediaType& type = Type(0);
  hostile_.InputType(type);
  DescribeCase("%s", TypeText(type.get()).c_str());
  const BorrowedMediaType borrowed(*type);
  const HRESULT expected = model_.CheckInputType(*type);
  const HRESULT hr = filter_->CheckInputType(&borrowed);
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::InputQueryAccept() {
  GuardedMediaType& type = Type(0);
  hostile_.InputType(type);
  DescribeCase("%s", TypeText(type.get()).c_str());
  // The pin answers only yes or no, so any failure code of the type check is expected as S_FALSE
  // here. Refused still counts that S_FALSE, which makes Step check that nothing changed.
  const HRESULT expected = model_.CheckInputType(*type) == S_OK ? S_OK : S_FALSE;
  const HRESULT hr = input_->QueryAccept(type.get());
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::OutputQueryAccept() {
  GuardedMediaType& type = Type(1);
  hostile_.OutputType(type, model_.OutWidth(), model_.OutHeight(), StreamSubtype());
  DescribeCase("%s", TypeText(type.get()).c_str());
  const HRESULT expected = model_.OutputQueryAccept(*type);
  const HRESULT hr = output_->QueryAccept(type.get());
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::CheckTransform() {
  GuardedMediaType& out = Type(1);
  hostile_.OutputType(out, model_.OutWidth(), model_.OutHeight(), StreamSubtype());
  // The input side: the connected type, as the output pin passes it, or any.
  GuardedMediaType& in = Type(0);
  // The percentage is drawn only while connected, since && stops early; otherwise the input type
  // is always a generated one.
  const bool connectedInput = model_.Connected() && random_.Percent(60);
  if (!connectedInput) hostile_.InputType(in);
  const CMediaType& current = filter_->InputPin()->CurrentMediaType();
  // The cast lets inType refer to the pin's own type instead of a copy. When that type is used,
  // the slot behind in keeps whatever an earlier case left there.
  const AM_MEDIA_TYPE& inType = connectedInput ? static_cast<const AM_MEDIA_TYPE&>(current) : *in;
  DescribeCase("in %s, out %s", connectedInput ? "connected" : TypeText(&inType).c_str(),
               TypeText(out.get()).c_str());
  const BorrowedMediaType borrowedIn(inType);
  const BorrowedMediaType borrowedOut(*out);
  const HRESULT expected = model_.CheckTransform(inType, *out);
  const HRESULT hr = filter_->CheckTransform(&borrowedIn, &borrowedOut);
  EXPECT_HR(hr, expected);
  Refused(hr);
}

// Out of 100 picks, 45 give a size up to 24 x 24, 10 the input size, 7 the current size turned (40
// x 30 becomes 30 x 40), 10 a medium size and 28 whatever hostile_ supplies. With small set, the
// first range is used without drawing a pick.
void FuzzSession::PutSize(bool small) {
  int width, height;
  const uint32_t pick = small ? 0 : random_.Below(100);
  if (pick < 45) {
    width = random_.Between(1, 24);
    height = random_.Between(1, 24);
  } else if (pick < 55) {
    width = model_.InWidth();  // the identity: rows are copied
    height = model_.InHeight();
  } else if (pick < 62) {
    width = model_.OutHeight();  // the current size on its side
    height = model_.OutWidth();
  } else if (pick < 72) {
    width = random_.Between(25, 400);
    height = random_.Between(25, 300);
  } else {
    hostile_.Dimensions(&width, &height);
  }
  const long flag = hostile_.Flag();
  DescribeCase("height %d, width %d, flag %ld", height, width, flag);
  // Height goes first in both calls, although the locals are declared width first; swapping them
  // in only one call would make the model and the filter disagree.
  const HRESULT expected = model_.PutSize(height, width, flag);
  const HRESULT hr = filter_->put_Size(height, width, flag);
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::PutFlag() {
  const int flag = hostile_.Flag();
  DescribeCase("flag %d", flag);
  const HRESULT expected = model_.PutFlag(flag);
  // The answer is compared but not passed to Refused, so Step's before-and-after check does not
  // apply to this action; the comparison with the model still does.
  EXPECT_HR(filter_->put_Flag(flag), expected);
}

void FuzzSession::PutMethod() {
  const int method = hostile_.Method();
  DescribeCase("method %d", method);
  // Readback has no field for the method, so what this case itself compares is the answer.
  const HRESULT expected = model_.PutMethod(method);
  const HRESULT hr = filter_->put_Method(method);
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::PutMediaType() {
  GuardedMediaType& type = Type(1);
  if (random_.OneIn(2)) {
    hostile_.OutputType(type, model_.OutWidth(), model_.OutHeight(), StreamSubtype());
  } else {
    hostile_.AnyType(type);
  }
  DescribeCase("%s", TypeText(type.get()).c_str());
  const HRESULT expected = model_.PutMediaType(*type);
  const HRESULT hr = filter_->put_MediaType(type.get());
  EXPECT_HR(hr, expected);
  Refused(hr);
}

void FuzzSession::PutExtra() {
  const int value = random_.AnyInt32();
  DescribeCase("value %d", value);
  // The model is not told of the value, so if it altered anything in Readback, ExpectModel would
  // fail.
  EXPECT_HR(filter_->put_Extra(value), S_OK);
}

void FuzzSession::SetMediaType() {
  GuardedMediaType& type = Type(0);
  hostile_.AnyType(type);
  const PIN_DIRECTION direction = random_.OneIn(2) ? PINDIR_INPUT : PINDIR_OUTPUT;
  DescribeCase("direction %d, %s", static_cast<int>(direction), TypeText(type.get()).c_str());
  const BorrowedMediaType borrowed(*type);
  // Any type in either direction must be accepted, yet the model is not told: the call must leave
  // everything the host reads back as it was.
  EXPECT_HR(filter_->SetMediaType(direction, &borrowed), S_OK);
}

void FuzzSession::GetMediaType() {
  const int positions[] = {0, 0, 0, 1, 2, -1, 0x7FFFFFFF, INT_MIN};
  // One case in eight takes any 32-bit position. The rest pick from the table, where 0 stands
  // three times among eight, so about a third of all cases ask for position 0.
  const int position = random_.OneIn(8) ? random_.AnyInt32() : random_.Pick(positions);
  DescribeCase("position %d", position);
  CMediaType type(&MEDIATYPE_Audio);  // a type the filter must leave alone unless it answers
  const TypeRecord before = RecordOf(type);
  const HRESULT expected = model_.GetMediaType(position);
  const HRESULT hr = filter_->GetMediaType(position, &type);
  EXPECT_HR(hr, expected);
  Refused(hr);
  if (hr == S_OK) {
    EXPECT_TRUE(RecordOf(type) == model_.Stored()) << "GetMediaType's copy differs" << Where();
  } else {
    EXPECT_TRUE(RecordOf(type) == before) << "GetMediaType wrote a type it did not answer" << Where();
  }
}

void FuzzSession::NullGetters() {
  int a = 0, b = 0;
  long c = 0;
  HRESULT hr = S_OK;
  // The arguments beside the null are real objects, so the null is the only thing each call is
  // meant to be refused for.
  ALLOCATOR_PROPERTIES request = {1, 1, 1, 0};
  CMediaType any;
  const uint32_t which = random_.Below(14);
  DescribeCase("case %u", which);
  switch (which) {
    case 0: hr = filter_->get_Size(nullptr, &b, &c); break;
    case 1: hr = filter_->get_Size(&a, nullptr, &c); break;
    case 2: hr = filter_->get_Size(&a, &b, nullptr); break;
    case 3: hr = filter_->get_InputSize(nullptr, &b); break;
    case 4: hr = filter_->get_InputSize(&a, nullptr); break;
    case 5: hr = filter_->get_MediaType(nullptr); break;
    case 6: hr = filter_->put_MediaType(nullptr); break;
    case 7: hr = filter_->CheckInputType(nullptr); break;
    case 8: hr = filter_->CheckTransform(nullptr, &any); break;
    case 9: hr = filter_->CheckTransform(&any, nullptr); break;
    case 10: hr = filter_->GetMediaType(0, nullptr); break;
    case 11: hr = filter_->DecideBufferSize(nullptr, &request); break;
    case 12: hr = filter_->DecideBufferSize(decide_[0], nullptr); break;
    // Only 13 gets here, as Below(14) gives 0 to 13; a further draw then chooses the pin.
    default: hr = (random_.OneIn(2) ? input_ : output_)->QueryAccept(nullptr); break;
  }
  EXPECT_HR(hr, E_POINTER);
  Refused(hr);
}

}  // namespace corvantis::testing
