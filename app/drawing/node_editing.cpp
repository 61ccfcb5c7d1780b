// The node operations of the vector editing tools: hit test, placing and deleting nodes, and the
// handle rules that keep smooth and symmetric nodes consistent.

#include <drawing/vector_path.h>

#include <cmath>
#include <vector>

namespace {

// Share of the distance to the neighbour that a default handle gets.
constexpr double kDefaultHandleFraction = 1.0 / 3.0;
// Lengths below this are not divided by.
constexpr double kHandleLengthTolerance = 1e-6;
// Two handles within this many degrees of opposite directions lie on one line.
constexpr double kSmoothAngleTolerance = 2.0;
constexpr double kDegreesPerRadian = 57.29577951308232;

double Length(const PathPoint& a, const PathPoint& b)
{
    return PointDistance(a, b);
}

// A negative f lands on the far side of a, which is how opposite handles are placed.
PathPoint Plus(const PathPoint& a, const PathPoint& d, double f)
{
    return {a.x + d.x * f, a.y + d.y * f};
}

} // namespace

// Needs a valid index, since the node is read unchecked. The start test comes first, so a one-node
// figure counts as a start even when closed. An open figure of three nodes answers 8, 0, 32; a
// closed one 8, 0, 16.
int CVectorPath::AnchorCode(int32_t index) const
{
    const PathNode* node = GetAt(index);
    if (node->figureStart)
        return kHitFirstAnchor;
    if (node->Has(kNodeClosing))
        return kHitClosingAnchor;
    const PathNode* next = GetAt(index + 1);
    if (next != nullptr && !next->figureStart)
        return kHitInnerAnchor;
    return kHitLastAnchor;
}

// Answers the first hit in index order, so of two overlapping anchors the lower index wins, and on
// one node the anchor wins over its handles. Handles count only while exactly one node is
// selected.
int CVectorPath::HitTestPath(double x, double y) const
{
    const PathPoint at = {x, y};
    const CPathNodeView selected = CopySelectedNodes();
    const PathNode* only = selected.size() == 1 ? selected.front() : nullptr;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const PathNode* node = GetAt(i);
        if (node == nullptr)
            continue;
        if (IsWithinDistance(at, node->anchor, m_nAnchorHitRadius))
            return AnchorCode(i);
        if (node == only) {
            if (IsWithinDistance(at, node->inHandle, m_nHandleHitRadius))
                return kHitInHandle;
            if (IsWithinDistance(at, node->outHandle, m_nHandleHitRadius))
                return kHitOutHandle;
        }
    }
    return kHitNothing;
}

// The place of a single selected node in its figure decides where the new one goes. An open figure
// grows at its selected end. With no selection or several, or with an inner node or a closed
// figure selected, the new node starts a figure of its own at the end of the path.
int CVectorPath::AddNodeAtSelection(PathNode* node)
{
    if (node == nullptr)
        return VE_INVALID_PARAMETER;
    // Room first, so that a refusal leaves path and selection as they were.
    if (ReserveMore(1) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    constexpr uint32_t kNewNodeFlags = kNodeSmooth | kNodeSymmetric | kNodeSelected | kNodeNew;
    auto startNewFigure = [&] {
        node->figureStart = 1;
        DeselectAllNodes();
        node->flags |= kNewNodeFlags;
        Append(node);
        return 2;
    };
    int32_t selectedIndex = -1;
    int selectedCount = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetAt(i) != nullptr && GetAt(i)->Has(kNodeSelected)) {
            ++selectedCount;
            selectedIndex = i;
        }
    }
    if (selectedCount != 1)
        return startNewFigure();

    const int32_t i = selectedIndex;
    PathNode* selected = GetAt(i);
    const PathNode* previous = GetAt(i - 1);
    const PathNode* next = GetAt(i + 1);
    if (next != nullptr && !next->figureStart) {
        if (previous != nullptr && !selected->figureStart)
            return startNewFigure();
        DeselectAllNodes();
        node->flags |= kNewNodeFlags;
        node->figureStart = 1;
        if (IsFigureClosed(i)) {
            Append(node);
            return 2;
        }
        // The start mark moves to the new node, which goes in front: with A selected in the open
        // figure A B C, the result is N A B C.
        selected->figureStart = 0;
        InsertAt(i, node);
        return 1;
    }
    DeselectAllNodes();
    node->flags |= kNewNodeFlags;
    if (selected->Has(kNodeClosing)) {
        node->figureStart = 1;
        Append(node);
    } else {
        InsertAt(i + 1, node);
    }
    return 2;
}

// Hands the node's marks on to its neighbours before DeleteRange removes it, because these marks
// are what bounds the figures.
void CVectorPath::DeletePathNode(PathNode* node)
{
    const int32_t i = IndexOf(node);
    if (i < 0)
        return;
    PathNode* previous = GetAt(i - 1);
    PathNode* next = GetAt(i + 1);
    if (previous != nullptr && next != nullptr) {
        if (node->figureStart) {
            // Without a new start mark the rest of the figure would join the one before it.
            next->figureStart = 1;
        } else if (IsInHandleAtAnchor(*node) && IsOutHandleAtAnchor(*node) &&
                   IsOutHandleAtAnchor(*previous) && IsInHandleAtAnchor(*next) &&
                   node->Has(kNodeClosing) && !previous->figureStart) {
            previous->flags |= kNodeClosing;
        }
    } else if (previous != nullptr) {
        // The last node of the path passes its closing flag back, except to a figure start, which
        // would become a closed figure of a single node.
        if (node->Has(kNodeClosing) && !previous->figureStart)
            previous->flags |= kNodeClosing;
    } else if (next != nullptr) {
        if (node->figureStart)
            next->figureStart = 1;
    }
    DeleteRange(i, 1);
}

void CVectorPath::DeselectAllNodes()
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetAt(i) != nullptr)
            GetAt(i)->flags &= ~(kNodeSelected | kNodeSecondMark);
    }
}

void CVectorPath::ClassifyNodes()
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        PathNode* node = GetAt(i);
        if (node == nullptr)
            continue;
        const bool inOnAnchor = IsInHandleAtAnchor(*node);
        const bool outOnAnchor = IsOutHandleAtAnchor(*node);
        if (inOnAnchor && outOnAnchor) {
            node->flags &= ~kNodeSmooth;
            continue;
        }
        // Smooth means the handles point in opposite directions; a missing handle has none.
        bool opposite = false;
        if (!inOnAnchor && !outOnAnchor) {
            const double in =
                std::atan2(node->inHandle.y - node->anchor.y, node->inHandle.x - node->anchor.x) *
                kDegreesPerRadian;
            const double out =
                std::atan2(node->outHandle.y - node->anchor.y, node->outHandle.x - node->anchor.x) *
                kDegreesPerRadian;
            double difference = std::fabs(in - out);
            // Folds the difference into 0 to 180: 175 and -175 degrees differ by 350, folded to
            // 10, so these handles point nearly the same way. For 170 and -9 it is 179, and they
            // count as opposite.
            if (difference > 180.0)
                difference = 360.0 - difference;
            opposite = std::fabs(180.0 - difference) <= kSmoothAngleTolerance;
        }
        if (!opposite) {
            node->flags &= ~kNodeSmooth;
            continue;
        }
        const double inLength = Length(node->anchor, node->inHandle);
        const double outLength = Length(node->anchor, node->outHandle);
        if (std::fabs(inLength - outLength) < kHandleLengthTolerance)
            node->MarkSmoothSymmetric();
        else
            node->flags &= ~kNodeSymmetric;
    }
}

// Works in three steps: a corner gets default handles where it has a neighbour, a lone handle is
// mirrored, and two handles are turned onto one line with their lengths kept. The symmetric flag
// is dropped, so MakeNodeSymmetric sets it again afterwards.
void CVectorPath::MakeNodeSmooth(PathNode* node)
{
    const int32_t index = IndexOf(node);
    if (index < 0)
        return;
    m_nEditing = 1;
    node->flags = (node->flags | kNodeSmooth) & ~kNodeSymmetric;
    if (IsInHandleAtAnchor(*node) && IsOutHandleAtAnchor(*node)) {
        if (AnchorCode(index) == kHitLastAnchor) {
            DefaultInHandle(index);
        } else {
            if (!node->figureStart || IsFigureClosed(index))
                DefaultInHandle(index);
            DefaultOutHandle(index);
        }
    }
    const PathPoint a = node->anchor;
    if (IsInHandleAtAnchor(*node) != IsOutHandleAtAnchor(*node)) {
        // A negative distance leads away from the existing handle: anchor (10, 10) with the
        // outgoing handle at (13, 14) gives length 5 and an incoming handle at (7, 6).
        if (IsInHandleAtAnchor(*node))
            node->inHandle = PointAlong(a, node->outHandle, -Length(a, node->outHandle));
        else
            node->outHandle = PointAlong(a, node->inHandle, -Length(a, node->inHandle));
    }
    if (!IsInHandleAtAnchor(*node) && !IsOutHandleAtAnchor(*node)) {
        const PathPoint in = node->inHandle;
        const PathPoint out = node->outHandle;
        // The line between the two handles gives the common direction. Anchor (0, 0), in (-3, 0)
        // and out (0, 4) give d = (-3, -4) and l = 5; the factors 0.6 and 0.8 put the handles at
        // (-1.8, -2.4) and (2.4, 3.2), still 3 and 4 long.
        const PathPoint d = SubtractPoints(in, out);
        const double l = Length(in, out);
        const double inFactor = l < kHandleLengthTolerance ? 1.0 : Length(a, in) / l;
        const double outFactor = l < kHandleLengthTolerance ? 1.0 : Length(a, out) / l;
        node->inHandle = Plus(a, d, inFactor);
        node->outHandle = Plus(a, d, -outFactor);
    }
    m_nEditing = 0;
}

void CVectorPath::MakeNodeSymmetric(PathNode* node)
{
    if (IndexOf(node) < 0)
        return;
    MakeNodeSmooth(node);
    node->MarkSmoothSymmetric();
    const PathPoint a = node->anchor;
    const double inLength = Length(a, node->inHandle);
    const double outLength = Length(a, node->outHandle);
    // The handles already lie on one line, so scaling them to the mean length keeps them opposite:
    // lengths 3 and 4 both become 3.5.
    const double mean = (inLength + outLength) * 0.5;
    if (inLength >= kHandleLengthTolerance)
        node->inHandle = Plus(a, SubtractPoints(node->inHandle, a), mean / inLength);
    if (outLength >= kHandleLengthTolerance)
        node->outHandle = Plus(a, SubtractPoints(node->outHandle, a), mean / outLength);
}

// Puts the handles of a smooth node on one line. outSide picks h, the handle to derive, and g is
// the one across the anchor. Normally h follows g; but when h sits on the anchor and has a
// neighbour on its side, h stays and g is turned instead, unless m_nEditing is set.
void CVectorPath::AlignOppositeHandle(int32_t index, int outSide)
{
    PathNode* node = GetAt(index);
    if (node == nullptr || !node->Has(kNodeSmooth))
        return;
    const PathPoint a = node->anchor;
    PathPoint& h = outSide ? node->outHandle : node->inHandle;
    PathPoint& g = outSide ? node->inHandle : node->outHandle;
    const PathNode* neighbour = nullptr;
    if (outSide) {
        if (node->Has(kNodeClosing))
            neighbour = GetAt(FigureStartOf(index));
        else if (GetAt(index + 1) != nullptr && !GetAt(index + 1)->figureStart)
            neighbour = GetAt(index + 1);
    } else {
        if (node->figureStart)
            neighbour = IsFigureClosed(index) ? GetAt(FigureEndOf(index)) : nullptr;
        else
            neighbour = GetAt(index - 1);
    }
    if (neighbour == node)
        neighbour = nullptr;
    // The neighbour's handle that faces this node; it equals the neighbour's anchor when that
    // handle is retracted.
    const PathPoint f =
        neighbour == nullptr ? a : (outSide ? neighbour->inHandle : neighbour->outHandle);
    const bool hOnAnchor = h == a;
    if (hOnAnchor && neighbour != nullptr && m_nEditing == 0) {
        const double af = Length(a, f);
        const double factor = af < kHandleLengthTolerance ? 1.0 : Length(a, g) / af;
        // The segment on the side of h heads towards f, so g is turned away from f with its length
        // kept: a = (0, 0), f = (6, 0) and g = (0, 3) give the factor 0.5 and g = (-3, 0).
        g = Plus(a, SubtractPoints(f, a), -factor);
        return;
    }
    const double ag = Length(a, g);
    double r = 1.0;
    if (!node->Has(kNodeSymmetric) && ag >= kHandleLengthTolerance) {
        const PathPoint reference = hOnAnchor && neighbour != nullptr ? f : h;
        // Keeps the length h had, whereas a symmetric node stays at 1 and h takes the length of g.
        // With a = (0, 0), g = (-2, 0) and h = (0, 6), r is 3 and h becomes (6, 0). An h on the
        // anchor without a neighbour gives r = 0 and stays there.
        r = Length(a, reference) / ag;
    }
    h = Plus(a, SubtractPoints(g, a), -r);
}

// Aligns a smooth node that lacks a handle, then passes the change to the neighbours whose
// direction depends on it. A frame runs through its stages in order: align and mark, previous
// neighbour, next neighbour, unmark and leave.
void CVectorPath::UpdateNodeHandles(PathNode* node)
{
    const int32_t first = IndexOf(node);
    if (first < 0)
        return;
    // The propagation to the neighbours runs on a list of frames instead of the call stack, in
    // the order the recursion would visit them: a long chain of smooth nodes would otherwise
    // run the stack out.
    struct Frame
    {
        int32_t index;
        int stage;
        int32_t previous;
        bool previousWrapped;
        int32_t next;
        bool nextWrapped;
    };
    std::vector<Frame> frames;
    frames.push_back({first, 0, -1, false, -1, false});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        PathNode* current = GetAt(frame.index);
        // The stage advances before the work, because a push below may move the vector's storage
        // and leave this reference dangling; the next round fetches the frame afresh.
        switch (frame.stage++) {
        case 0: {
            const int32_t i = frame.index;
            if (current->figureStart) {
                if (IsFigureClosed(i)) {
                    frame.previous = FigureEndOf(i);
                    frame.previousWrapped = true;
                }
            } else {
                frame.previous = i - 1;
            }
            if (current->Has(kNodeClosing)) {
                frame.next = FigureStartOf(i);
                frame.nextWrapped = true;
            } else if (i + 1 < GetCount()) {
                frame.next = i + 1;
            }
            if (current->Has(kNodeSmooth)) {
                if (IsInHandleAtAnchor(*current))
                    AlignOppositeHandle(i, 0);
                else if (IsOutHandleAtAnchor(*current))
                    AlignOppositeHandle(i, 1);
            }
            // The mark stays while the frame is on the stack, so a walk round a closed figure does
            // not return to a node in progress.
            current->flags |= kNodeUpdating;
            break;
        }
        case 1: {
            const PathNode* p = GetAt(frame.previous);
            // The previous node takes its direction from this one's incoming handle only while its
            // own outgoing handle is retracted (see AlignOppositeHandle); otherwise there is
            // nothing to pass on.
            if (p == nullptr || p == current || !IsOutHandleAtAnchor(*p) || !p->Has(kNodeSmooth) ||
                p->Has(kNodeUpdating))
                break;
            if (!frame.previousWrapped && !IsFigureClosed(frame.index) &&
                (p->figureStart || p->Has(kNodeClosing)))
                break;
            frames.push_back({frame.previous, 0, -1, false, -1, false});
            break;
        }
        case 2: {
            const PathNode* n = GetAt(frame.next);
            if (n == nullptr || n == current || !IsInHandleAtAnchor(*n) || !n->Has(kNodeSmooth) ||
                n->Has(kNodeUpdating))
                break;
            // Without a wrap, a following start node belongs to another figure.
            if (!frame.nextWrapped && n->figureStart)
                break;
            frames.push_back({frame.next, 0, -1, false, -1, false});
            break;
        }
        default:
            current->flags &= ~kNodeUpdating;
            frames.pop_back();
            break;
        }
    }
}

// Unlike MakeNodeSmooth this adds no default handles and mirrors no lone one: when a handle is
// missing, UpdateNodeHandles lines the node up with its neighbour.
void CVectorPath::SetNodeSmooth(PathNode* node)
{
    if (IndexOf(node) < 0)
        return;
    node->flags |= kNodeSmooth;
    if (!IsInHandleAtAnchor(*node) && !IsOutHandleAtAnchor(*node))
        MakeNodeSmooth(node);
    UpdateNodeHandles(node);
}

void CVectorPath::RetractInHandle(PathNode* node)
{
    if (IndexOf(node) < 0)
        return;
    if (node->Has(kNodeSmooth))
        node->flags &= ~kNodeSymmetric;
    // Tested before the incoming handle moves: with the outgoing one already on the anchor the
    // node is about to become a corner.
    if (IsOutHandleAtAnchor(*node))
        node->flags &= ~kNodeSmooth;
    node->inHandle = node->anchor;
    UpdateNodeHandles(node);
}

void CVectorPath::DefaultInHandle(int32_t index)
{
    PathNode* node = GetAt(index);
    if (node == nullptr || !IsInHandleAtAnchor(*node))
        return;
    const PathNode* neighbour = nullptr;
    if (node->figureStart)
        neighbour = IsFigureClosed(index) ? GetAt(FigureEndOf(index)) : nullptr;
    else
        neighbour = GetAt(index - 1);
    if (neighbour == nullptr || neighbour == node)
        return;
    // A third of the distance between the anchors, towards the neighbour's outgoing handle: with
    // this anchor at (0, 0) and the previous node a corner at (9, 0), the handle goes to (3, 0).
    node->inHandle = PointAlong(node->anchor, neighbour->outHandle,
                                kDefaultHandleFraction * Length(node->anchor, neighbour->anchor));
}

// The counterpart on the outgoing side: a closing node looks to its figure's start, while the last
// node of an open figure has no neighbour and keeps its handle on the anchor.
void CVectorPath::DefaultOutHandle(int32_t index)
{
    PathNode* node = GetAt(index);
    if (node == nullptr || !IsOutHandleAtAnchor(*node))
        return;
    const PathNode* neighbour = nullptr;
    if (node->Has(kNodeClosing))
        neighbour = GetAt(FigureStartOf(index));
    else if (GetAt(index + 1) != nullptr && !GetAt(index + 1)->figureStart)
        neighbour = GetAt(index + 1);
    if (neighbour == nullptr || neighbour == node)
        return;
    node->outHandle = PointAlong(node->anchor, neighbour->inHandle,
                                 kDefaultHandleFraction * Length(node->anchor, neighbour->anchor));
}

// Modes outside 0 to 8 do nothing. No mode adds or removes nodes, so the index taken for a node
// holds through the switch.
void CVectorPath::ApplyToSelectedNodes(int mode)
{
    if (mode < 0 || mode > 8)
        return;
    const CPathNodeView selected = CopySelectedNodes();
    for (PathNode* node : selected) {
        const int32_t index = IndexOf(node);
        switch (mode) {
        case 0:
            node->flags &= ~kNodeSmooth;
            break;
        case 1:
            MakeNodeSmooth(node);
            UpdateNodeHandles(node);
            break;
        case 2:
            MakeNodeSymmetric(node);
            UpdateNodeHandles(node);
            break;
        case 3:
            // The start of an open figure has no segment coming in to take a direction from, so it
            // stops being smooth; mode 4 treats the last node likewise.
            if (node->figureStart && !IsFigureClosed(index))
                node->flags &= ~kNodeSmooth;
            if (node->Has(kNodeSmooth))
                node->flags &= ~kNodeSymmetric;
            if (IsOutHandleAtAnchor(*node))
                node->flags &= ~kNodeSmooth;
            node->inHandle = node->anchor;
            UpdateNodeHandles(node);
            UpdateNodeHandles(node);
            break;
        case 4:
            if (AnchorCode(index) == kHitLastAnchor)
                node->flags &= ~kNodeSmooth;
            if (node->Has(kNodeSmooth))
                node->flags &= ~kNodeSymmetric;
            if (IsInHandleAtAnchor(*node))
                node->flags &= ~kNodeSmooth;
            node->outHandle = node->anchor;
            UpdateNodeHandles(node);
            UpdateNodeHandles(node);
            break;
        case 5:
            if (node->Has(kNodeSmooth))
                node->flags &= ~kNodeSymmetric;
            if (IsInHandleAtAnchor(*node))
                node->flags &= ~kNodeSmooth;
            node->outHandle = node->anchor;
            UpdateNodeHandles(node);
            // The outgoing handle lies on the anchor by now, so RetractInHandle clears the smooth
            // flag and the node ends as a corner.
            RetractInHandle(node);
            UpdateNodeHandles(node);
            break;
        case 6:
            // Modes 6 and 7 fill in a missing handle and leave flags and neighbours alone.
            DefaultInHandle(index);
            break;
        case 7:
            DefaultOutHandle(index);
            break;
        case 8:
            SetNodeSmooth(node);
            break;
        }
    }
}
