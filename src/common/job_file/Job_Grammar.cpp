/*
 * Reads containers, protection lists, operations and table rows from the job's DOM tree, and words
 * the errors. The free functions return a value or a TJob_Error and leave its context empty.
 * TJob_Element_Reader wraps them: Take adds the context, keeps the first error and hands back a
 * fallback, so a caller can read a whole parent and check Failed() once at the end. Addresses take
 * two steps, first the row's text and then Address_Value, so an absent element and an unusable
 * address give different reasons.
 */
#include "common/job_file/Job_Grammar.h"

#include "common/job_file/Job_Elements.h"
#include "common/text/Address_Rule.h"

namespace {

QString Reason_Sentence(const TJob_Error &Error) {
  switch (Error.Reason) {
  case TJob_Error::TReason::Missing:
    return QStringLiteral("missing mandatory element %1").arg(Error.Element);
  case TJob_Error::TReason::No_Single_Text:
    // Goes to the sentence after the switch, which also gives the function a return on every path.
    break;
  case TJob_Error::TReason::Not_An_Address:
    return QStringLiteral("element %1 holds \"%2\", which is no device address: %3")
        .arg(Error.Element, Error.Value, Address_Rule_Text());
  case TJob_Error::TReason::Not_A_Device: {
    // The error carries only the text, so the address is parsed again to find the reason; a text
    // that does not parse leaves the reason blank.
    const std::optional<TDevice_Address> Address = Parse_Device_Address(Error.Value);
    return QStringLiteral("element %1 holds \"%2\", which names no device: %3")
        .arg(Error.Element, Error.Value, Address ? No_Device_Reason(*Address) : QString());
  }
  }
  return QStringLiteral("element %1 does not hold a single text").arg(Error.Element);
}

}  // namespace

QString TJob_Error::Text() const {
  const QString Sentence = Reason_Sentence(*this);
  return Context.isEmpty() ? Sentence : QStringLiteral("%1: %2").arg(Context, Sentence);
}

TJob_Result<QDomElement> Read_Container(const QDomNode &Parent, const QString &Name) {
  const QDomElement Element = Find_Child(Parent, Name);
  if (Element.isNull())
    return TJob_Error{Name, TJob_Error::TReason::Missing, {}};
  return Element;
}

std::int32_t Protection_Entry(const QDomNode &Child) {
  std::optional<QString> Text;
  if (Child.isText() || Child.isCDATASection())
    Text = Child.nodeValue();
  else
    Text = Element_Text(Child);  // no value for anything but an element with one text
  // The text "0x1E0" gives 480. An entry that really says -1 cannot be told from a malformed one.
  return Text ? Int_Value(*Text).Or(Protection_Malformed, Protection_Malformed) : Protection_Malformed;
}

// Unusable children keep their place: an element with "0x1E0" followed by a comment gives {480,
// -1}.
Job_Int_List Protection_List(const QDomNode &Protections) {
  Job_Int_List Entries;
  for (QDomNode Child = Protections.firstChild(); !Child.isNull(); Child = Child.nextSibling())
    Entries.push_back(Protection_Entry(Child));
  return Entries;
}

TJob_Result<Job_Int_List> Read_Protections(const QDomNode &Root) {
  const TJob_Result<QDomElement> Protections = Read_Container(Root, Job_Element::Protections);
  if (!Protections)
    return Protections.Error();
  return Protection_List(Protections.Value());
}

std::vector<QDomElement> Operation_Elements(const QDomNode &Operations) {
  // A QDomElement is a handle on the shared tree, so no subtree is copied here.
  std::vector<QDomElement> Elements;
  for (QDomNode Child = Operations.firstChild(); !Child.isNull(); Child = Child.nextSibling()) {
    if (Child.isElement())
      Elements.push_back(Child.toElement());
  }
  return Elements;
}

TJob_Result<QString> Read_Row(const QDomNode &Parent, const TText_Row &Row) {
  return Read_Row(Parent, Row, Row.When_Missing);
}

TJob_Result<QString> Read_Row(const QDomNode &Parent, const TText_Row &Row, const QString &When_Missing) {
  const QString Name = Row.Name;
  // A mandatory row ignores When_Missing, so a caller's default cannot stand in for an absent
  // element.
  if (Row.Presence == TPresence::Mandatory)
    return Read_Mandatory(Parent, Name, QString());
  // The default is passed twice only to fill the malformed slot, which a text never uses.
  return Read_Optional(Parent, Name, When_Missing, When_Missing);
}

TJob_Result<Job_Int_List> Read_Row(const QDomNode &Parent, const TInt_List_Row &Row) {
  const QString Name = Row.Name;
  if (Row.Presence == TPresence::Mandatory)
    return Read_Mandatory(Parent, Name, Job_Int_List());
  return Read_Optional(Parent, Name, Job_Int_List(), Job_Int_List());
}

TJob_Result<Job_Byte_List> Read_Row(const QDomNode &Parent, const TByte_List_Row &Row) {
  const QString Name = Row.Name;
  if (Row.Presence == TPresence::Mandatory)
    return Read_Mandatory(Parent, Name, Job_Byte_List());
  return Read_Optional(Parent, Name, Job_Byte_List(), Job_Byte_List());
}

TJob_Result<QString> Address_Value(const QString &Name, const QString &Text, TEmpty_Address Empty) {
  // Only a text of length zero passes here; one made of blanks goes on to Read_Device_Host.
  if (Empty == TEmpty_Address::Allowed && Text.isEmpty())
    return Text;
  const TDevice_Host Host = Read_Device_Host(Text);
  switch (Host.Kind) {
  case TDevice_Host::TKind::Neither:
    break;
  case TDevice_Host::TKind::Address:
    // An empty reason means the address can be a device. The error keeps the text as written, not
    // the plain form.
    if (!No_Device_Reason(Host.Address).isEmpty())
      return TJob_Error{Name, TJob_Error::TReason::Not_A_Device, {}, Text};
    return Host.Address.Text();
  case TDevice_Host::TKind::Name:
    return Host.Name;
  }
  return TJob_Error{Name, TJob_Error::TReason::Not_An_Address, {}, Text};
}

TJob_Element_Reader::TJob_Element_Reader(QDomNode Parent, QString Context)
    : Parent(std::move(Parent)), Context(std::move(Context)) {}

QString TJob_Element_Reader::Read(const TText_Row &Row) { return Take(Read_Row(Parent, Row), QString()); }

Job_Int_List TJob_Element_Reader::Read(const TInt_List_Row &Row) {
  return Take(Read_Row(Parent, Row), Job_Int_List());
}

Job_Byte_List TJob_Element_Reader::Read(const TByte_List_Row &Row) {
  return Take(Read_Row(Parent, Row), Job_Byte_List());
}

QString TJob_Element_Reader::Address(const TText_Row &Row, TEmpty_Address Empty) {
  const TJob_Result<QString> Text = Read_Row(Parent, Row);
  // Without a text, Value() would throw, so the row's own error goes to Take and Address_Value is
  // skipped.
  if (!Text)
    return Take(Text, QString());
  return Take(Address_Value(Row.Name, Text.Value(), Empty), QString());
}

QString TJob_Element_Reader::Address(const TText_Row &Row, const QString &When_Missing) {
  const TJob_Result<QString> Text = Read_Row(Parent, Row, When_Missing);
  if (!Text)
    return Take(Text, QString());
  // A default is checked like a text from the file. If it is empty because an earlier read failed,
  // an error here does not replace that first one.
  return Take(Address_Value(Row.Name, Text.Value(), TEmpty_Address::Refused), QString());
}

QDomElement TJob_Element_Reader::Container(const QString &Name) {
  // The null element has no children, so Operation_Elements on it gives an empty list and the
  // caller can go on to its Failed() check.
  return Take(Read_Container(Parent, Name), QDomElement());
}

Job_Int_List TJob_Element_Reader::Protections() { return Take(Read_Protections(Parent), Job_Int_List()); }
