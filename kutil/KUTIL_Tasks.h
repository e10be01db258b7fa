#pragma once
// The tasks of kutil's table: each a routine without parameters that reads
// its own INI section (named like the task) and reports through the task
// services of KUTIL_Status.

// File base lists.
void GenerateAllFiles();
void PackFileBases();
void FileSort();
// User base ranking.
void GenerateTopLists();
// Node lists.
void MergeNodeLists();
// User base upkeep.
void PurgeUserBase();
void PackUserBase();
// Message base upkeep.
void PurgeMessageBases();
void PackMessageBases();
void PostTextFiles();
void LinkMessages();
