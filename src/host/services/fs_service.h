#pragma once

#include "host/app_folders.h"
#include "host/command_table.h"

namespace vellumine::host {
class FileHandles;
}

namespace vellumine::host::services {

// The file-system commands "plugin:fs|...", every path through the scope check of the call.
//
// Wire format (each path may be named relative to a base folder, see BaseDirectory):
//   exists, read_file, read_text_file, stat, lstat, read_dir  {path, options?: {baseDir?}}
//   write_file       {path, data: base64 text, options?: {baseDir?, append?}}
//   write_text_file  {path, data: text, options?: {baseDir?, append?}}
//   mkdir, remove    {path, options?: {baseDir?, recursive?}}
//   copy_file        {fromPath, toPath, options?: {fromPathBaseDir?, toPathBaseDir?}}
//   rename           {oldPath, newPath, options?: {oldPathBaseDir?, newPathBaseDir?}}
// A base key may also stand beside the path instead of inside `options`.
// Answers: exists a boolean; read_file the bytes as base64 text; read_text_file UTF-8 text (bad
// bytes replaced); stat/lstat {isFile, isDirectory, isSymlink, size, mtime, atime, readonly, mode};
// read_dir [{name, isFile, isDirectory, isSymlink}] sorted by name (links not followed); the rest null.
// Reading by parts, through HANDLES (close with plugin:resources|close):
//   open  {path, options?: {baseDir?}} -> rid (regular files, for reading only)
//   seek  {rid, offset, whence: 0 start | 1 current | 2 end} -> the new position
//   read  {rid, len} -> base64 text of up to len bytes (at most FileHandles::kMaxReadBytes), "" at the end
void registerFsCommands(CommandTable &table, const AppFolders &folders, FileHandles &handles);

} // namespace vellumine::host::services
