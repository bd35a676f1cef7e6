#pragma once
// The two list elements of an operation, split the way the job reader
// splits them: the protection values an operation runs for, and the bytes
// of its internal-data record.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Clears prot_list and fills it with the accepted items of s_prot, each as its
// trimmed text; returns how many were added.
int Convert_Protection(QStringList &prot_list, const QString &s_prot);

// Empties app_arr and appends each accepted byte of s; returns the length of
// app_arr.
int WID_Convert_in_Bytes(std::vector<std::uint8_t> &app_arr, const QString &s);
