// Students: the two name forms and the list of all students.
#include "models_fixture.h"

using platform::Array;
using platform::Value;

using AlunniTest = ModelsTest;

namespace {

// Blanks the buffer, fills it and writes it as a new record; the ASSERT_TRUE ends only this helper
// on failure, so the calling test goes on.
void addStudent(alunni_md& t, int seq, const QString& cognome, const QString& nome, const QString& mf = "M") {
    t.blank();
    t.setAt("seq", seq);
    t.setAt("cognome", cognome);
    t.setAt("nome", nome);
    t.setAt("mf", mf);
    ASSERT_TRUE(t.write(true));
}

}  // namespace

TEST_F(AlunniTest, NamesKeepTheirPaddingAndJoinTwoWays) {
    auto t = built<alunni_md>();
    addStudent(*t, 1, "Rossi", "Anna", "F");
    t->findCode(1);
    // Stored names come back padded to 30 characters.
    EXPECT_EQ(value(*t, "cognome").toText().size(), 30);
    EXPECT_EQ(value(*t, "nome").toText().size(), 30);
    EXPECT_EQ(t->nomeCognome(), "Rossi Anna");
    // The surname keeps its padding ("Rossi" plus 25 spaces is 30), then a space and the name.
    EXPECT_EQ(t->nomeCompleto(), QStringLiteral("Rossi") + QString(25, ' ') + " Anna");
    // The same for a buffer set but not yet written.
    t->blank();
    t->setAt("cognome", " Bianchi ");
    t->setAt("nome", "Luca");
    EXPECT_EQ(t->nomeCognome(), "Bianchi Luca");
    // Surrounding spaces are kept here (" Bianchi " is 9 characters plus 21 spaces) but trimmed by
    // nomeCognome.
    EXPECT_EQ(t->nomeCompleto(), QStringLiteral(" Bianchi ") + QString(21, ' ') + " Luca");
}

TEST_F(AlunniTest, GetAllSortsByNameIgnoringCaseInTheItalianCollation) {
    auto t = built<alunni_md>();
    EXPECT_TRUE(t->getAll().empty());
    addStudent(*t, 1, "rossi", "anna", "F");
    addStudent(*t, 2, "Bianchi", "Luca");
    addStudent(*t, 3, "Rossi", "Alberto");
    addStudent(*t, 4, "Fabbri", "Ugo");
    addStudent(*t, 5, "èrcoli", "Bruno");
    addStudent(*t, 6, "Eco", "Umberto");
    const Array all = t->getAll();
    QStringList names;
    for (const Value& row : all) names << row.listPtr()->at(3).toText();
    // Accented "èrcoli" falls between Eco and Fabbri, and lowercase "rossi" sorts after "Rossi".
    EXPECT_EQ(names.join(", "), "Bianchi Luca, Eco Umberto, èrcoli Bruno, Fabbri Ugo, Rossi Alberto, rossi anna");
    ASSERT_EQ(all.size(), 6u);
    // The last row is the student with seq 1; each row holds five values, the fourth being the
    // joined name.
    const Array& first = *all.back().listPtr();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], Value(1));
    EXPECT_EQ(first[1], Value(QStringLiteral("rossi").leftJustified(30)));
    EXPECT_EQ(first[2], Value(QStringLiteral("anna").leftJustified(30)));
    EXPECT_EQ(first[4], Value("F"));
    // getAll leaves the table at end of file.
    EXPECT_TRUE(t->eof());
}
