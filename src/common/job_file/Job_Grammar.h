#pragma once
// Reading the update job file element by element. Each element is looked up
// by name among the direct children of its parent (the first one counts,
// unknown elements are ignored); its text is read by the rule of its kind
// (Job_Values.h). An optional element that is missing or cannot give a text
// takes its missing default; a mandatory one gives a TJob_Error naming the
// element and the reason, and the reader then drops the whole job.
//
// Three layers, each built on the one before:
//   Element_Value<T>                 the value with its state (value, malformed, missing, no text)
//   Read_Optional, Read_Mandatory    one element with its defaults given by the caller
//   Read_Row, TJob_Element_Reader    one row of the element tables (Job_Rows.h)

#include "common/job_file/Job_Rows.h"
#include "common/job_file/Job_Values.h"
#include "common/text/Xml_Reading.h"

#include <QDomElement>
#include <QDomNode>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// Why a job cannot be read.
struct TJob_Error {
  enum class TReason {
    Missing,  // a mandatory element is absent
    No_Single_Text,  // a mandatory element holds child elements, a comment or several nodes
    Not_An_Address,  // an address element whose text is neither an address by the rule nor a host name
    Not_A_Device,  // an address element that names no device (multicast, broadcast, 0.0.0.0)
  };
  QString Element;
  TReason Reason = TReason::Missing;
  QString Context;  // where it was looked for ("ESP32, operation 2"); empty at job level
  QString Value = QString();  // the text that is no address (Not_An_Address, Not_A_Device)

  // "missing mandatory element Ope_Bank_Type", "element Ope_FileName does not
  // hold a single text", "element IP_Address_Dev holds "300.1.1.1", which is
  // no device address: ...", "element IP_Address_Dev holds "224.0.0.1",
  // which names no device: 224.0.0.1 is a multicast address ...", with
  // "Context: " in front when there is one.
  QString Text() const;
};

// A value, or the error that makes the job unreadable.
template <typename T>
class TJob_Result {
public:
  TJob_Result(T Value) : Content(std::move(Value)) {}
  TJob_Result(TJob_Error Error) : Content(std::move(Error)) {}

  bool Ok() const { return std::holds_alternative<T>(Content); }
  explicit operator bool() const { return Ok(); }
  const T &Value() const { return std::get<T>(Content); }  // only when Ok
  const TJob_Error &Error() const { return std::get<TJob_Error>(Content); }  // only when not Ok

private:
  std::variant<T, TJob_Error> Content;
};

// --- The value of one element, with its state ---

template <typename T>
TJob_Value<T> Element_Value(const QDomNode &Parent, const QString &Name) {
  const QDomElement Element = Find_Child(Parent, Name);
  if (Element.isNull())
    return TJob_Value<T>::Because(TValue_State::Missing);
  const std::optional<QString> Text = Element_Text(Element);
  if (!Text)
    return TJob_Value<T>::Because(TValue_State::No_Text);
  return Kind_Value<T>(*Text);
}

// --- One element, with the caller's defaults ---

template <typename T>
T Read_Optional(const QDomNode &Parent, const QString &Name, const T &When_Missing, const T &When_Malformed) {
  return Element_Value<T>(Parent, Name).Or(When_Missing, When_Malformed);
}

template <typename T>
TJob_Result<T> Read_Mandatory(const QDomNode &Parent, const QString &Name, const T &When_Malformed) {
  const TJob_Value<T> Read = Element_Value<T>(Parent, Name);
  switch (Read.State) {
  case TValue_State::Value:
    return Read.Value;
  case TValue_State::Malformed:
    return When_Malformed;
  case TValue_State::Missing:
    return TJob_Error{Name, TJob_Error::TReason::Missing, {}};
  case TValue_State::No_Text:
    break;
  }
  return TJob_Error{Name, TJob_Error::TReason::No_Single_Text, {}};
}

// --- Containers ---

// A mandatory container (Protections, Operations, the Operations of a
// section) or section part: present is enough, whatever it holds.
TJob_Result<QDomElement> Read_Container(const QDomNode &Parent, const QString &Name);

// One entry of Protections for each child node, in document order, whatever
// it is: an element gives its text, a text node (Protections holding
// "0x1E0" directly) its own text, read as an integer; a malformed or empty
// text, and a child that cannot give a text (nested elements, a comment),
// gives -1.
inline constexpr std::int32_t Protection_Malformed = -1;
std::int32_t Protection_Entry(const QDomNode &Child);
Job_Int_List Protection_List(const QDomNode &Protections);
// The mandatory Protections of the root.
TJob_Result<Job_Int_List> Read_Protections(const QDomNode &Root);

// The operations of a list: every child element of Operations, whatever its
// name, in document order. Text and comments between them are no operation.
std::vector<QDomElement> Operation_Elements(const QDomNode &Operations);

// --- Rows of the element tables ---

template <typename T>
TJob_Result<T> Read_Row(const QDomNode &Parent, const TValue_Row<T> &Row) {
  const QString Name = Row.Name;
  if (Row.Presence == TPresence::Mandatory)
    return Read_Mandatory(Parent, Name, Row.When_Malformed);
  return Read_Optional(Parent, Name, Row.When_Missing, Row.When_Malformed);
}
TJob_Result<QString> Read_Row(const QDomNode &Parent, const TText_Row &Row);
// A text row whose missing value comes from the job (IP_Address_Dev_After_Start).
TJob_Result<QString> Read_Row(const QDomNode &Parent, const TText_Row &Row, const QString &When_Missing);
TJob_Result<Job_Int_List> Read_Row(const QDomNode &Parent, const TInt_List_Row &Row);
TJob_Result<Job_Byte_List> Read_Row(const QDomNode &Parent, const TByte_List_Row &Row);

// --- Addresses ---

// Whether an address element may be empty: an operation's own address is
// empty when it goes to the job's device (Fenrik writes it so).
enum class TEmpty_Address { Refused, Allowed };

// The text of an address element by the address rule (common/text/
// Address_Rule.h): an address in its plain form ("127.0.0.037" and
// "0x7F.0.0.37" give "127.0.0.37"), so that whatever reads the job later
// reads the same address; a host name trimmed, as given, resolved only when
// a run starts. A text that is neither, or an address that is no device
// (No_Device_Reason), makes the job unreadable, like a missing mandatory
// element: the update must never go to another device than the one the
// user named, nor to many.
TJob_Result<QString> Address_Value(const QString &Name, const QString &Text, TEmpty_Address Empty);

// Reads the rows of one parent (the root, a section, one operation), one call
// per row, and keeps the first failure with its context. After a failure the
// reads go on but mean nothing: check Failed() once the parent is read and
// drop everything read from it.
class TJob_Element_Reader {
public:
  explicit TJob_Element_Reader(QDomNode Parent, QString Context = QString());

  template <typename T>
  T Read(const TValue_Row<T> &Row) {
    return Take(Read_Row(Parent, Row), Row.When_Malformed);
  }
  QString Read(const TText_Row &Row);
  Job_Int_List Read(const TInt_List_Row &Row);
  Job_Byte_List Read(const TByte_List_Row &Row);
  // A text row holding an address, read by Address_Value.
  QString Address(const TText_Row &Row, TEmpty_Address Empty = TEmpty_Address::Refused);
  // The same, with the missing value given by the job (IP_Address_Dev_After_Start).
  QString Address(const TText_Row &Row, const QString &When_Missing);
  // A mandatory container of this parent; null after a failure.
  QDomElement Container(const QString &Name);
  // The mandatory Protections of this parent.
  Job_Int_List Protections();

  bool Failed() const { return First_Error.has_value(); }
  const std::optional<TJob_Error> &Error() const { return First_Error; }

private:
  template <typename T>
  T Take(TJob_Result<T> Result, T After_Failure) {
    if (Result)
      return Result.Value();
    if (!First_Error) {
      First_Error = Result.Error();
      First_Error->Context = Context;
    }
    return After_Failure;
  }

  QDomNode Parent;
  QString Context;
  std::optional<TJob_Error> First_Error;
};
