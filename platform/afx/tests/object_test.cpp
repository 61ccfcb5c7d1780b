// Run-time classes: names, the base chain, creation by class and by name.
#include <afx.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sets up a small family of classes and checks what their run-time records allow: type tests along
// the base chain, creation by class or by name, and serialisation. Shape, polygon and square
// derive from one another and use the dynamic, dyncreate and serial macros in turn, each adding an
// ability to the one before. The IMPLEMENT lines at file scope define the records that the tests
// then look up. The side counts 0, 5 and 4 differ, so m_nSides tells which constructor ran.
class CAfxTestShape : public CObject
{
    DECLARE_DYNAMIC(CAfxTestShape)
  public:
    int m_nSides = 0;
};

class CAfxTestPolygon : public CAfxTestShape
{
    DECLARE_DYNCREATE(CAfxTestPolygon)
  public:
    CAfxTestPolygon() { m_nSides = 5; }
};

class CAfxTestSquare : public CAfxTestPolygon
{
    DECLARE_SERIAL(CAfxTestSquare)
  public:
    // The polygon's constructor has already set 5 by now, so a created object with 4 sides has
    // been built as a full square.
    CAfxTestSquare() { m_nSides = 4; }
    void Serialize(CArchive& ar) override
    {
        // One function serves both directions, so a field added here has to be written and read at
        // the same place in the order.
        if (ar.IsStoring())
            ar << m_nSides;
        else
            ar >> m_nSides;
    }
};

// A class the framework knows nothing about: its objects report the base's class.
class CAfxTestPlainSquare : public CAfxTestSquare
{
};

// Shares nothing but CObject with the shapes, which makes it the negative case for tests along the
// chain.
class CAfxTestOther : public CObject
{
    DECLARE_DYNCREATE(CAfxTestOther)
};

// Creation that fails inside the constructor: CreateObject answers null.
class CAfxTestFailing : public CObject
{
    DECLARE_DYNCREATE(CAfxTestFailing)
  public:
    CAfxTestFailing() { AfxThrowResourceException(); }
};

} // namespace

// IsKindOf walks the bases named here, not the C++ ones, so each second argument has to match the
// class declaration. The 3 is the schema number kept in the square's record.
IMPLEMENT_DYNAMIC(CAfxTestShape, CObject)
IMPLEMENT_DYNCREATE(CAfxTestPolygon, CAfxTestShape)
IMPLEMENT_SERIAL(CAfxTestSquare, CAfxTestPolygon, 3)
IMPLEMENT_DYNCREATE(CAfxTestOther, CObject)
IMPLEMENT_DYNCREATE(CAfxTestFailing, CObject)

TEST(AfxRuntimeClass, IsKindOfFollowsTheBaseChain)
{
    CAfxTestSquare square;
    CAfxTestPolygon polygon;
    CAfxTestPlainSquare plain;
    CAfxTestOther other;
    struct Case
    {
        const char* what;
        const CObject* object;
        CRuntimeClass* type;
        bool expected;
    };
    // The walk goes upward only, so a polygon is no square. CObject's own base is null, and the
    // row with a null class checks that running off the end of the chain does not count as a
    // match.
    const Case cases[] = {
        {"square is a square", &square, RUNTIME_CLASS(CAfxTestSquare), true},
        {"square is a polygon", &square, RUNTIME_CLASS(CAfxTestPolygon), true},
        {"square is a shape", &square, RUNTIME_CLASS(CAfxTestShape), true},
        {"square is an object", &square, RUNTIME_CLASS(CObject), true},
        {"square is not other", &square, RUNTIME_CLASS(CAfxTestOther), false},
        {"polygon is not a square", &polygon, RUNTIME_CLASS(CAfxTestSquare), false},
        {"polygon is a shape", &polygon, RUNTIME_CLASS(CAfxTestShape), true},
        {"plain square reports the square", &plain, RUNTIME_CLASS(CAfxTestSquare), true},
        {"other is not a shape", &other, RUNTIME_CLASS(CAfxTestShape), false},
        {"nothing is of no class", &square, nullptr, false},
    };
    // IsKindOf returns a BOOL, so it is compared with FALSE to give a real bool for the
    // comparison.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.object->IsKindOf(c.type) != FALSE) << c.what;
    EXPECT_EQ(RUNTIME_CLASS(CAfxTestSquare), plain.GetRuntimeClass());
}

TEST(AfxRuntimeClass, ClassRecordsCarryNameSizeSchemaAndBase)
{
    CRuntimeClass* square = RUNTIME_CLASS(CAfxTestSquare);
    EXPECT_STREQ("CAfxTestSquare", square->m_lpszClassName);
    EXPECT_EQ(static_cast<int>(sizeof(CAfxTestSquare)), square->m_nObjectSize);
    EXPECT_EQ(3u, square->m_wSchema);
    EXPECT_EQ(RUNTIME_CLASS(CAfxTestPolygon), square->m_pBaseClass);
    EXPECT_EQ(RUNTIME_CLASS(CObject), RUNTIME_CLASS(CAfxTestShape)->m_pBaseClass);
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CObject)->m_pBaseClass);
    // 0xFFFF is the schema of a class without serialisation, and it is what makes IsSerializable
    // answer false for the polygon below.
    EXPECT_EQ(0xFFFFu, RUNTIME_CLASS(CAfxTestPolygon)->m_wSchema);

    EXPECT_TRUE(CAfxTestSquare().IsSerializable());
    EXPECT_FALSE(CAfxTestPolygon().IsSerializable());
}

TEST(AfxRuntimeClass, CreatesObjectsByClassAndByName)
{
    // The caller owns what CreateObject returns, hence the smart pointer.
    std::unique_ptr<CObject> byClass(RUNTIME_CLASS(CAfxTestSquare)->CreateObject());
    ASSERT_NE(nullptr, byClass);
    EXPECT_EQ(RUNTIME_CLASS(CAfxTestSquare), byClass->GetRuntimeClass());
    EXPECT_EQ(4, static_cast<CAfxTestSquare*>(byClass.get())->m_nSides);

    std::unique_ptr<CObject> byName(CRuntimeClass::CreateObject("CAfxTestPolygon"));
    ASSERT_NE(nullptr, byName);
    EXPECT_TRUE(byName->IsKindOf(RUNTIME_CLASS(CAfxTestPolygon)));
    // A lookup that picked a derived class would still pass the check above, so the square is
    // ruled out separately.
    EXPECT_FALSE(byName->IsKindOf(RUNTIME_CLASS(CAfxTestSquare)));
    EXPECT_EQ(5, static_cast<CAfxTestPolygon*>(byName.get())->m_nSides);

    EXPECT_EQ(RUNTIME_CLASS(CAfxTestSquare), CRuntimeClass::FromName("CAfxTestSquare"));
    // Classes of the framework itself are known by name too.
    EXPECT_EQ(RUNTIME_CLASS(CFileException), CRuntimeClass::FromName("CFileException"));
    EXPECT_EQ(RUNTIME_CLASS(CObject), CRuntimeClass::FromName("CObject"));
}

TEST(AfxRuntimeClass, RefusesWhatCannotBeCreated)
{
    struct Case
    {
        const char* what;
        CObject* created;
    };
    // The objects are created while the table is being built, so the throwing constructor has
    // already run, and its exception been absorbed, before the first row is checked.
    const Case cases[] = {
        {"a dynamic-only class", RUNTIME_CLASS(CAfxTestShape)->CreateObject()},
        {"a dynamic-only class by name", CRuntimeClass::CreateObject("CAfxTestShape")},
        {"an unknown name", CRuntimeClass::CreateObject("CAfxTestNoSuchClass")},
        {"a name differing in case", CRuntimeClass::CreateObject("cafxtestpolygon")},
        {"a null name", CRuntimeClass::CreateObject(static_cast<LPCSTR>(nullptr))},
        {"a constructor that throws", CRuntimeClass::CreateObject("CAfxTestFailing")},
        {"CObject itself", RUNTIME_CLASS(CObject)->CreateObject()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nullptr, c.created) << c.what;
        // Does nothing for the expected null, and frees the object if a creation succeeds after
        // all.
        delete c.created;
    }
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CAfxTestNoSuchClass"));
}

TEST(AfxRuntimeClass, TheSerializeSeamReachesTheDerivedClass)
{
    // Declared outside the block because it has to outlive both archives.
    CMemFile file;
    {
        CAfxTestSquare square;
        // Twelve is neither constructor's default, so finding it in the loaded object proves that
        // it came from the file.
        square.m_nSides = 12;
        CArchive ar(&file, CArchive::store);
        // The call goes through the base type, so it reaches the square's code by virtual
        // dispatch.
        static_cast<CObject&>(square).Serialize(ar);
    }
    // The storing archive has been destroyed and its buffer written out by now. Storing left the
    // position at the end, so it has to go back before loading.
    file.SeekToBegin();
    std::unique_ptr<CObject> loaded(CRuntimeClass::CreateObject("CAfxTestSquare"));
    ASSERT_NE(nullptr, loaded);
    CArchive ar(&file, CArchive::load);
    loaded->Serialize(ar);
    EXPECT_EQ(12, static_cast<CAfxTestSquare*>(loaded.get())->m_nSides);
}
