// The collections against plain reference models (std::vector, std::list, std::map) over long
// seeded sequences of operations, plus the framework's edge rules in tables.
#include <afx.h>

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The framework throws exceptions as pointers, so they are caught by pointer and must be released
// with Delete. An exception of another type is not caught here and fails the test that made the
// call.
template <class Call> bool ThrowsInvalidArg(Call call)
{
    try {
        call();
    } catch (CInvalidArgException* exception) {
        exception->Delete();
        return true;
    }
    return false;
}

template <class Array> std::vector<int> Elements(const Array& array)
{
    std::vector<int> elements;
    for (int i = 0; i < array.GetSize(); ++i)
        elements.push_back(static_cast<int>(array.GetAt(i)));
    return elements;
}

// GetNext returns the element at the position and moves the position on; it becomes null after the
// last element, which ends the loop. An empty list starts with null and gives an empty vector.
template <class List> std::vector<std::string> Forward(const List& list)
{
    std::vector<std::string> elements;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        elements.push_back(static_cast<LPCSTR>(list.GetNext(pos)));
    return elements;
}

// Walks the links the other way. A list whose forward links are right can still have a wrong
// backward link, so the tests compare both directions.
template <class List> std::vector<std::string> Backward(const List& list)
{
    std::vector<std::string> elements;
    for (POSITION pos = list.GetTailPosition(); pos;)
        elements.push_back(static_cast<LPCSTR>(list.GetPrev(pos)));
    return elements;
}

} // namespace

TEST(AfxArray, InsertAndRemoveShiftTheRightElements)
{
    struct Case
    {
        const char* what;
        std::vector<int> start;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(CDWordArray&);
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"insert at 0", {1, 2, 3}, [](CDWordArray& a) { a.InsertAt(0, 9); }, {9, 1, 2, 3}},
        {"insert in the middle",
         {1, 2, 3},
         [](CDWordArray& a) { a.InsertAt(1, 9, 2); },
         {1, 9, 9, 2, 3}},
        {"insert at the end", {1, 2}, [](CDWordArray& a) { a.InsertAt(2, 9); }, {1, 2, 9}},
        {"insert past the end fills with 0",
         {1},
         [](CDWordArray& a) { a.InsertAt(3, 9, 2); },
         {1, 0, 0, 9, 9}},
        {"insert none", {1}, [](CDWordArray& a) { a.InsertAt(0, 9, 0); }, {1}},
        {"remove first", {1, 2, 3}, [](CDWordArray& a) { a.RemoveAt(0); }, {2, 3}},
        {"remove a run", {1, 2, 3, 4, 5}, [](CDWordArray& a) { a.RemoveAt(1, 3); }, {1, 5}},
        {"remove the last", {1, 2, 3}, [](CDWordArray& a) { a.RemoveAt(2); }, {1, 2}},
        {"remove none", {1, 2}, [](CDWordArray& a) { a.RemoveAt(2, 0); }, {1, 2}},
        {"insert an array",
         {1, 4},
         [](CDWordArray& a) {
             CDWordArray other;
             other.Add(2);
             other.Add(3);
             a.InsertAt(1, &other);
         },
         {1, 2, 3, 4}},
        {"insert itself", {1, 2}, [](CDWordArray& a) { a.InsertAt(1, &a); }, {1, 1, 2, 2}},
        {"append itself", {1, 2}, [](CDWordArray& a) { a.Append(a); }, {1, 2, 1, 2}},
        {"copy",
         {1, 2},
         [](CDWordArray& a) {
             CDWordArray other;
             other.Add(7);
             a.Copy(other);
         },
         {7}},
        {"SetAtGrow past the end", {1}, [](CDWordArray& a) { a.SetAtGrow(3, 5); }, {1, 0, 0, 5}},
        {"shrink, then grow: the new elements are 0",
         {1, 2, 3, 4},
         [](CDWordArray& a) {
             // The old values 2 and 3 must not come back when the array grows again over the
             // places they held.
             a.SetSize(1);
             a.SetSize(3);
         },
         {1, 0, 0}},
        {"SetSize(0) empties", {1, 2}, [](CDWordArray& a) { a.SetSize(0); }, {}},
    };
    for (const Case& c : cases) {
        CDWordArray array;
        for (int value : c.start)
            array.Add(static_cast<DWORD>(value));
        c.change(array);
        EXPECT_EQ(c.expected, Elements(array)) << c.what;
        // The size is cast to int before 1 is taken off, so the empty case expects -1 and not a
        // wrapped unsigned number.
        EXPECT_EQ(static_cast<int>(c.expected.size()) - 1, array.GetUpperBound()) << c.what;
    }
}

TEST(AfxArray, AddingAnElementOfItselfSurvivesGrowth)
{
    // Each argument is an element of the array being changed. When storage moves to make room, the
    // source moves too, so the array must not read it from its old place afterwards.
    CStringArray array;
    array.Add("first element, long enough to live on the heap");
    for (int i = 0; i < 200; ++i)
        array.Add(array[0]);
    ASSERT_EQ(201, array.GetSize());
    for (int i = 0; i < array.GetSize(); ++i)
        ASSERT_STREQ("first element, long enough to live on the heap", array[i]);
    // Inserting 100 copies at the front shifts the source element itself, from index 5 to 105. The
    // size becomes 301, so the next line grows the array to 1001 and leaves 301 to 999 empty.
    array.InsertAt(0, array[5], 100);
    array.SetAtGrow(1000, array[0]);
    EXPECT_STREQ(array[0], array[1000]);
    EXPECT_TRUE(array[999].IsEmpty());
}

TEST(AfxArray, GrowByReservesAhead)
{
    CUIntArray array;
    // One element with a grow-by step of 100: the loop adds 99 more, which makes exactly 100, so
    // the storage must not move in between.
    array.SetSize(1, 100);
    const UINT* data = array.GetData();
    for (UINT i = 1; i < 100; ++i)
        array.Add(i);
    EXPECT_EQ(data, array.GetData()) << "adding within the grow-by step must not reallocate";
    EXPECT_EQ(99u, array[99]);
    EXPECT_EQ(nullptr, CByteArray().GetData());
}

TEST(AfxArray, BadIndexesThrowAndLeaveTheArray)
{
    CPtrArray array;
    int a = 0;
    array.Add(&a);
    // With one element, 1 is the first index past the end. The other calls cover negative values,
    // a run longer than the array and a null source array.
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.GetAt(1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.GetAt(-1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array[2] = nullptr; }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.SetAt(1, nullptr); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.RemoveAt(0, 2); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.RemoveAt(-1); }));
    // The cast picks the overload that inserts an element. A bare nullptr would fit the overload
    // taking an array just as well and would not compile.
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.InsertAt(-1, static_cast<void*>(nullptr)); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.SetSize(-1); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { array.InsertAt(0, static_cast<CPtrArray*>(nullptr)); }));
    ASSERT_EQ(1, array.GetSize());
    EXPECT_EQ(&a, array[0]);
}

TEST(AfxArray, MatchesAReferenceOverRandomOperations)
{
    // The seed is fixed and the generator's sequence is defined by the standard, so a failing step
    // number leads to the same operations on the next run. Every change is made to the array and
    // to the reference alike.
    std::mt19937 random(20240611);
    CArray<int, int> array;
    std::vector<int> reference;
    for (int step = 0; step < 5000; ++step) {
        int size = static_cast<int>(reference.size());
        int value = static_cast<int>(random() % 1000);
        switch (random() % 7) {
        case 0:
            array.Add(value);
            reference.push_back(value);
            break;
        case 1: {
            // Reaches up to two places past the end. With size 4, index 6 and count 2, the
            // reference is first filled with zeros to 6 elements and then takes the two values,
            // giving 8.
            int index = static_cast<int>(random() % (size + 3));
            int count = static_cast<int>(random() % 4);
            array.InsertAt(index, value, count);
            if (count == 0) // inserting nothing leaves the array alone, even past its end
                break;
            if (index > size)
                reference.resize(static_cast<size_t>(index), 0);
            reference.insert(reference.begin() + index, static_cast<size_t>(count), value);
            break;
        }
        case 2:
            if (size > 0) {
                int index = static_cast<int>(random() % size);
                // The count runs from 0 to all that is left after the index, so the call stays in
                // range: with size 5 and index 3 it is 0, 1 or 2.
                int count = static_cast<int>(random() % (size - index + 1));
                array.RemoveAt(index, count);
                reference.erase(reference.begin() + index, reference.begin() + index + count);
            }
            break;
        case 3: {
            int newSize = static_cast<int>(random() % 40);
            // The grow-by argument runs from -1 to 3. It affects only how storage is reserved, so
            // the reference has no counterpart for it. The cast comes before the subtraction to
            // get a real -1.
            array.SetSize(newSize, static_cast<int>(random() % 5) - 1);
            reference.resize(static_cast<size_t>(newSize), 0);
            break;
        }
        case 4: {
            int index = static_cast<int>(random() % (size + 5));
            array.SetAtGrow(index, value);
            // The index may lie up to four places past the end. With size 2 and index 5 the
            // reference becomes 6 long, and places 2 to 4 hold 0.
            if (index >= size)
                reference.resize(static_cast<size_t>(index) + 1, 0);
            reference[static_cast<size_t>(index)] = value;
            break;
        }
        case 5:
            if (size > 0) {
                int index = static_cast<int>(random() % size);
                array[index] = value;
                reference[static_cast<size_t>(index)] = value;
            }
            break;
        case 6:
            // Gives back reserved storage only; the elements must stay, so the reference is left
            // as it is.
            array.FreeExtra();
            break;
        }
        // Comparing after each step names the first one that goes wrong. ASSERT stops there, since
        // later steps would only repeat the difference.
        ASSERT_EQ(reference, Elements(array)) << "after step " << step;
    }
}

TEST(AfxList, InsertAndRemoveAtBothEnds)
{
    CStringList list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddTail("b");
    list.AddHead("a");
    list.AddTail("c");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Forward(list));
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a"}), Backward(list));
    EXPECT_STREQ("a", list.GetHead());
    EXPECT_STREQ("c", list.GetTail());

    EXPECT_STREQ("a", list.RemoveHead());
    EXPECT_STREQ("c", list.RemoveTail());
    EXPECT_EQ(1, list.GetCount());
    // This removes the only element left, so both the head and the tail position must become null,
    // not just the one at the end that was used.
    EXPECT_STREQ("b", list.RemoveTail());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    EXPECT_EQ(nullptr, list.GetTailPosition());
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveHead(); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.GetTail(); }));

    // After emptying, both ends work again.
    list.AddHead("x");
    // With a single element, head and tail are the same node.
    EXPECT_EQ(list.GetHeadPosition(), list.GetTailPosition());
    EXPECT_EQ((std::vector<std::string>{"x"}), Backward(list));
}

TEST(AfxList, PositionsInsertBeforeAndAfterAndRemove)
{
    CStringList list;
    // The positions returned here are used again after insertions and removals around them. A
    // position keeps naming its element until that element is removed.
    POSITION b = list.AddTail("b");
    POSITION d = list.AddTail("d");
    list.InsertBefore(b, "a");
    list.InsertAfter(b, "c");
    list.InsertAfter(d, "e");
    // A null position means the end of the list on that side: before everything for InsertBefore,
    // after everything for InsertAfter.
    list.InsertBefore(nullptr, "head");
    list.InsertAfter(nullptr, "tail");
    EXPECT_EQ((std::vector<std::string>{"head", "a", "b", "c", "d", "e", "tail"}), Forward(list));
    EXPECT_EQ((std::vector<std::string>{"tail", "e", "d", "c", "b", "a", "head"}), Backward(list));

    list.RemoveAt(list.GetHeadPosition());
    list.RemoveAt(list.GetTailPosition());
    // From here on d names nothing and must not be used; b is still valid and is used below.
    list.RemoveAt(d);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "e"}), Forward(list));
    EXPECT_EQ((std::vector<std::string>{"e", "c", "b", "a"}), Backward(list));

    list.SetAt(b, "B");
    EXPECT_STREQ("B", list.GetAt(list.FindIndex(1)));
    // Four elements are left, so 4 is the first index past the end. FindIndex answers null there
    // and for a negative index, where the array classes throw.
    EXPECT_EQ(nullptr, list.FindIndex(4));
    EXPECT_EQ(nullptr, list.FindIndex(-1));
    EXPECT_EQ(b, list.Find("B"));
    EXPECT_EQ(nullptr, list.Find("b"));
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.GetAt(nullptr); }));
    EXPECT_TRUE(ThrowsInvalidArg([&] { list.RemoveAt(nullptr); }));
}

TEST(AfxList, FindStartsAfterThePositionGiven)
{
    CPtrList list;
    // Only the addresses matter. The first is added twice and the third not at all, which gives a
    // repeated hit and a miss.
    int values[3] = {};
    POSITION first = list.AddTail(&values[0]);
    list.AddTail(&values[1]);
    POSITION third = list.AddTail(&values[0]);
    EXPECT_EQ(first, list.Find(&values[0]));
    // The search begins behind the given position, so passing the last hit finds the next one
    // instead of the same one again.
    EXPECT_EQ(third, list.Find(&values[0], first));
    EXPECT_EQ(nullptr, list.Find(&values[0], third));
    EXPECT_EQ(nullptr, list.Find(&values[2]));
}

TEST(AfxList, AddingAListKeepsItsOrderAlsoForItself)
{
    CStringList list;
    list.AddTail("1");
    list.AddTail("2");
    CStringList other;
    other.AddTail("a");
    other.AddTail("b");
    // The added list keeps its order at the front: "a", "b" and then "1". Adding its elements to
    // the head one by one from the start would reverse them.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "1", "2", "a", "b"}), Forward(list));
    // The source grows while it is being read, so the walk has to stop at the elements present at
    // the start; otherwise it would never reach an end.
    other.AddTail(&other);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b"}), Forward(other));
    other.AddHead(&other);
    EXPECT_EQ(8, other.GetCount());
    EXPECT_EQ(Forward(other), (std::vector<std::string>{"a", "b", "a", "b", "a", "b", "a", "b"}));
    EXPECT_EQ(8u, Backward(other).size());
}

TEST(AfxList, MatchesAReferenceOverRandomOperations)
{
    std::mt19937 random(77);
    CStringList list;
    std::list<std::string> reference;
    // Finds the same place in both lists. The index must be below the size, which the callers
    // ensure by testing for an empty list and taking the remainder.
    auto nth = [&](size_t n) {
        POSITION pos = list.FindIndex(static_cast<int>(n));
        auto it = std::next(reference.begin(), static_cast<long>(n));
        return std::make_pair(pos, it);
    };
    for (int step = 0; step < 4000; ++step) {
        std::string value = std::to_string(random() % 100);
        size_t size = reference.size();
        switch (random() % 6) {
        case 0:
            list.AddHead(value.c_str());
            reference.push_front(value);
            break;
        case 1:
            list.AddTail(value.c_str());
            reference.push_back(value);
            break;
        case 2:
            if (size > 0) {
                auto [pos, it] = nth(random() % size);
                list.InsertBefore(pos, value.c_str());
                reference.insert(it, value);
            }
            break;
        case 3:
            if (size > 0) {
                auto [pos, it] = nth(random() % size);
                list.InsertAfter(pos, value.c_str());
                reference.insert(std::next(it), value);
            }
            break;
        case 4:
            if (size > 0) {
                auto [pos, it] = nth(random() % size);
                list.RemoveAt(pos);
                reference.erase(it);
            }
            break;
        case 5:
            // The second random number is drawn only when the list is not empty. An odd one
            // removes the head and an even one the tail; an empty list is left alone.
            if (size > 0 && random() % 2) {
                EXPECT_EQ(reference.front(), static_cast<LPCSTR>(list.RemoveHead()));
                reference.pop_front();
            } else if (size > 0) {
                EXPECT_EQ(reference.back(), static_cast<LPCSTR>(list.RemoveTail()));
                reference.pop_back();
            }
            break;
        }
        std::vector<std::string> expected(reference.begin(), reference.end());
        ASSERT_EQ(expected, Forward(list)) << "after step " << step;
        std::vector<std::string> reversed(reference.rbegin(), reference.rend());
        ASSERT_EQ(reversed, Backward(list)) << "after step " << step;
        ASSERT_EQ(static_cast<int>(reference.size()), list.GetCount());
    }
}

TEST(AfxMap, ManyKeysGrowTheTableAndAllStayFound)
{
    CMapStringToPtr map;
    EXPECT_EQ(17u, map.GetHashTableSize());
    // Sized once and not changed later, so the element addresses stored in the map stay valid.
    std::vector<int> values(20000);
    for (size_t i = 0; i < values.size(); ++i)
        map.SetAt(("key" + std::to_string(i)).c_str(), &values[i]);
    EXPECT_EQ(20000, map.GetCount());
    // At least 10000 buckets for 20000 keys, which means no more than two keys to a bucket on
    // average.
    EXPECT_GE(map.GetHashTableSize(), 20000u / 2) << "the table must grow with the keys";
    for (size_t i = 0; i < values.size(); ++i) {
        void* found = nullptr;
        ASSERT_TRUE(map.Lookup(("key" + std::to_string(i)).c_str(), found)) << i;
        ASSERT_EQ(&values[i], found);
    }
    void* missing = nullptr;
    EXPECT_FALSE(map.Lookup("key20000", missing));

    // Every association is visited exactly once.
    std::map<std::string, void*> seen;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        CString key;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        // The second member is false when the key was seen before, so a repeated visit fails here,
        // and the count after the loop shows that none was left out.
        EXPECT_TRUE(seen.emplace(static_cast<LPCSTR>(key), value).second) << key;
    }
    EXPECT_EQ(values.size(), seen.size());
}

TEST(AfxMap, RemovingTheAssociationJustVisitedKeepsTheWalkGoing)
{
    CMapPtrToPtr map;
    // The elements serve only as 500 distinct addresses, each used as both key and value.
    std::vector<char> keys(500);
    for (char& key : keys)
        map[&key] = &key;
    int visited = 0;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        void* key = nullptr;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        EXPECT_EQ(key, value);
        // GetNextAssoc has already moved the position on to the next association, so removing the
        // one just returned does not take away what the walk needs next.
        EXPECT_TRUE(map.RemoveKey(key));
        ++visited;
    }
    EXPECT_EQ(500, visited);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(nullptr, map.GetStartPosition());
    EXPECT_FALSE(map.RemoveKey(&keys[0]));
}

TEST(AfxMap, MatchesAReferenceOverRandomOperations)
{
    std::mt19937 random(5);
    CMap<int, int, int, int> map;
    // A very small table puts many keys into the same bucket from the start, so the chains within
    // a bucket are exercised too. The size is set before the first key goes in.
    map.InitHashTable(3);
    std::map<int, int> reference;
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -1500 to 1499, so negative ones are hashed as well. The range is small
        // against 20000 steps, which makes replacing and removing existing keys common.
        int key = static_cast<int>(random() % 3000) - 1500;
        switch (random() % 4) {
        case 0:
        case 1:
            // Two of the four cases set a value, so the map tends to fill. The step number as
            // value makes each write different, and a lookup that returns an older value is
            // noticed.
            map.SetAt(key, step);
            reference[key] = step;
            break;
        case 2:
            // Both sides are brought to bool: erase gives the number of keys removed, 0 or 1, and
            // RemoveKey gives a BOOL.
            EXPECT_EQ(reference.erase(key) == 1, map.RemoveKey(key) != FALSE);
            break;
        case 3: {
            int value = -1;
            BOOL found = map.Lookup(key, value);
            auto it = reference.find(key);
            ASSERT_EQ(it != reference.end(), found != FALSE);
            if (found) {
                ASSERT_EQ(it->second, value);
            }
            break;
        }
        }
        ASSERT_EQ(static_cast<int>(reference.size()), map.GetCount());
    }
    // The walk follows the order of the hash table. Collecting it in a sorted map makes it
    // comparable with the reference whatever that order is.
    std::map<int, int> walked;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        int key = 0;
        int value = 0;
        map.GetNextAssoc(pos, key, value);
        walked[key] = value;
    }
    EXPECT_EQ(reference, walked);
}

TEST(AfxMap, StringMapsAndTheIndexOperator)
{
    CMapStringToString names;
    names["one"] = "1";
    names.SetAt("two", "2");
    names.SetAt("one", "uno"); // replaces
    EXPECT_EQ(2, names.GetCount());
    CString value;
    EXPECT_TRUE(names.Lookup("one", value));
    EXPECT_STREQ("uno", value);
    // Even reading through the index operator adds the key, so the count goes from 2 to 3. Lookup
    // is the way to ask without changing the map.
    EXPECT_TRUE(names["three"].IsEmpty()); // the index operator adds an empty value
    EXPECT_EQ(3, names.GetCount());
    EXPECT_FALSE(names.Lookup("ONE", value)); // keys are case-sensitive

    CMapWordToPtr words;
    words.SetAt(7, &value);
    void* found = nullptr;
    EXPECT_TRUE(words.Lookup(7, found));
    EXPECT_EQ(&value, found);
    words.RemoveAll();
    EXPECT_FALSE(words.Lookup(7, found));
    EXPECT_TRUE(ThrowsInvalidArg([&] { words.InitHashTable(0); }));
}

TEST(AfxCollections, TypedCollectionsHaveTheirRunTimeClasses)
{
    struct Case
    {
        const CObject* object;
        CRuntimeClass* type;
        const char* name;
    };
    CPtrArray ptrArray;
    CObArray obArray;
    CStringArray stringArray;
    CByteArray byteArray;
    CWordArray wordArray;
    CObList obList;
    CStringList stringList;
    CMapStringToPtr stringToPtr;
    const Case cases[] = {
        {&ptrArray, RUNTIME_CLASS(CPtrArray), "CPtrArray"},
        {&obArray, RUNTIME_CLASS(CObArray), "CObArray"},
        {&stringArray, RUNTIME_CLASS(CStringArray), "CStringArray"},
        {&byteArray, RUNTIME_CLASS(CByteArray), "CByteArray"},
        {&wordArray, RUNTIME_CLASS(CWordArray), "CWordArray"},
        {&obList, RUNTIME_CLASS(CObList), "CObList"},
        {&stringList, RUNTIME_CLASS(CStringList), "CStringList"},
        {&stringToPtr, RUNTIME_CLASS(CMapStringToPtr), "CMapStringToPtr"},
    };
    for (const Case& c : cases) {
        // Run-time classes are compared by address: there is one object for each class, and the
        // macro and the virtual call must lead to the same one.
        EXPECT_EQ(c.type, c.object->GetRuntimeClass());
        EXPECT_STREQ(c.name, c.object->GetRuntimeClass()->m_lpszClassName);
        EXPECT_TRUE(c.object->IsKindOf(RUNTIME_CLASS(CObject)));
    }
    // Both lists hold pointers, but neither class derives from the other.
    EXPECT_FALSE(obList.IsKindOf(RUNTIME_CLASS(CPtrList)));
}
