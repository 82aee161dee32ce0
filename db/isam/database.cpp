// Whole databases: initialisation and shutdown, create, open, close, flush and copy.
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/isam/data_cache.h"
#include "db/isam/internal.h"
#include "platform/dos_path.h"

namespace isam {

std::unique_ptr<ISAMDB>& open_databases() {
  static std::unique_ptr<ISAMDB> head;
  return head;
}

std::vector<unsigned char>& key_buffer() {
  static std::vector<unsigned char> buf;
  return buf;
}

namespace {

bool initialised() { return cbtbufsize() != 0; }

void exit_handler() { isamexit(); }

int ensure_init() {
  if (initialised()) return 1;
  return isaminit(5, 512);
}

// Opens the index side of db: the directory and free-space handles, then the index handles
// from the directory. On failure everything opened is closed again and isamerrno tells why.
int open_index_side(ISAMDB* db, const std::string& indexpath, const std::string& indexhost,
                    bool readonly, bool verify) {
  db->indexpath = indexpath;
  db->indexhost = indexhost;
  db->dir = cbtopen(indexhost, keycmp, readonly);
  if (db->dir != nullptr) db->freesp = cbtopen(indexhost, keycmp);
  if (db->dir == nullptr || db->freesp == nullptr) {
    isamerrno = ISAM_ECORRUPT;
    return -1;
  }
  // A damaged tree is found here, once, instead of by the operations that would stumble over
  // it: the database then opens with the Physical Index alone, and a copy repairs it. A reader
  // leaves it to the check each node gets when it is read, and a pair known sound is not read
  // whole for it.
  if (verify && !readonly && !cbtverify(db->dir).ok()) {
    isamerrno = ISAM_ECORRUPT;
    return -1;
  }
  db->blocksize = cbtblocksize(indexhost);
  return read_directory(db);
}

// The index file's write hook: before an index block that can name data not yet on the disk
// (it was changed after a data write that is still pending), the data file's pending writes go
// down, all of them, so that no index entry on the disk names a record that is not there.
int write_back_data(void* ctx, std::uint64_t stamp) {
  ISAMDB* db = static_cast<ISAMDB*>(ctx);
  if (!forget_clean_record(db)) return -1;
  if (db->data->oldest_pending() > stamp) return 1;
  return db->data->write_back() == 0 ? 1 : -1;
}

// A block's stamp: the number of the data file's last write made.
std::uint64_t data_writes(void* ctx) { return static_cast<ISAMDB*>(ctx)->data->writes_made(); }

}  // namespace

// B-tree handles whose close failed: the B-tree layer keeps a handle open when writing its
// file back fails, so they are closed again before the next create or open (and the path is
// free again for cbtcreate once they are gone).
std::vector<cbthandle*>& unclosed() {
  static std::vector<cbthandle*> list;
  return list;
}

void retry_unclosed() {
  std::vector<cbthandle*>& l = unclosed();
  for (std::size_t i = 0; i < l.size();) {
    if (cbtclose(l[i]) == 1) l.erase(l.begin() + static_cast<long>(i));
    else ++i;
  }
}

int close_tree(cbthandle* h) {
  if (h == nullptr || cbtclose(h) == 1) return 1;
  if (cbtclose(h) != 1) unclosed().push_back(h);
  return -1;
}

void close_index_side(ISAMDB* db, int* first_error) {
  auto close = [&](cbthandle* h) {
    if (close_tree(h) != 1 && *first_error == 0) *first_error = ISAM_ECBT;
  };
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    close(i->bt);
    i->bt = nullptr;
  }
  close(db->freesp);
  close(db->dir);
  db->freesp = db->dir = nullptr;
  db->indexes.reset();
  db->indexcount = 0;
  db->indexpath.clear();
  db->indexhost.clear();
}

}  // namespace isam

using namespace isam;

int isaminit(int count, int size) {
  static bool registered = false;
  isamerrno = 0;
  if (initialised()) return fail(ISAM_EINIT);
  if (!registered) {
    // The statics isamexit uses are made first, so they are destroyed after it runs.
    open_databases();
    key_buffer();
    std::atexit(exit_handler);
    registered = true;
  }
  if (cbtinit(count, size) != 1) return fail(ISAM_ECBT);
  return 1;
}

int isamexit() {
  isamerrno = 0;
  int first = 0;
  while (open_databases()) {
    if (isamclose(open_databases().get()) != 1 && first == 0) first = isamerrno;
  }
  key_buffer().clear();
  key_buffer().shrink_to_fit();
  if (cbtexit() != 1) first = ISAM_ECBT;
  unclosed().clear();  // cbtexit closed them
  isamerrno = first;
  return first == 0 ? 1 : -1;
}

ISAMDB* isamcreate(const char* name, int blocksize, const char* const* fieldnames) {
  isamerrno = 0;
  if (ensure_init() != 1) return nullptr;
  retry_unclosed();
  std::string data, datahost, index, indexhost;
  if (!database_paths(name, &data, &datahost, &index, &indexhost)) return nullptr;
  if (find_open(data) != nullptr) return fail(ISAM_EINUSE), nullptr;
  std::vector<unsigned char> nameblock;
  int count = 0;
  for (const char* const* f = fieldnames; f != nullptr && *f != nullptr; ++f, ++count)
    nameblock.insert(nameblock.end(), *f, *f + std::strlen(*f) + 1);
  if (count == 0 || count > 0xFFFF || nameblock.size() > 0xFFFF) return fail(ISAM_ERECORD), nullptr;
  mv::FileSystem& fs = mv::file_system();
  // The record of a pair of that name that was there before names other files.
  fs.remove(clean_record_path(name, datahost));
  {
    std::unique_ptr<mv::File> f = fs.open(datahost, mv::OpenMode::create_no_link);
    if (f == nullptr) return fail(ISAM_EIO), nullptr;
    if (write_header(*f, nameblock, count) != 1) {
      f.reset();
      fs.remove(datahost);
      return fail(ISAM_EIO), nullptr;
    }
  }
  cbthandle* h = cbtcreate(indexhost, keycmp, blocksize);
  if (h == nullptr) {
    int err = cbterrno == CBT_EBLOCKSIZE ? ISAM_EBLOCKSIZE : ISAM_ECBT;
    fs.remove(datahost);
    return fail(err), nullptr;
  }
  static const unsigned char kPhysical[] = "\0Physical Index";  // 00h, name, NUL
  int ok = cbtinsert(h, kPhysical, static_cast<int>(sizeof kPhysical), 0, 0);
  int closed = close_tree(h);
  if (ok != 1 || closed != 1) {
    fs.remove(indexhost);
    fs.remove(datahost);
    return fail(ISAM_ECBT), nullptr;
  }
  return isamopen(name);
}

namespace isam {
namespace {

// What a caller vouches for at open: the pair's marks when a full check passed, and the free
// blocks of its chain.
struct Vouched {
  isampairmarks marks;
  const std::vector<std::pair<std::int32_t, int>>* free_blocks = nullptr;
};

// Opens the database of those paths (canonical data path, host paths of both files and of its
// clean-close record); readonly as isamopenat says. With vouched, the pair is taken as sound
// when its marks are still those; else when its clean-close record names it.
ISAMDB* open_files(const std::string& data, const std::string& datahost, const std::string& index,
                   const std::string& indexhost, const std::string& recordhost, bool readonly,
                   const Vouched* vouched) {
  if (find_open(data) != nullptr) return fail(ISAM_EINUSE), nullptr;
  std::unique_ptr<ISAMDB> fresh;
  try {
    std::vector<unsigned char>& kb = key_buffer();
    if (kb.size() != static_cast<std::size_t>(cbtbufsize())) kb.assign(static_cast<std::size_t>(cbtbufsize()), 0);
    fresh = std::make_unique<ISAMDB>();
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM), nullptr;
  }
  ISAMDB* db = fresh.get();
  db->readonly = readonly;
  listpush(open_databases(), std::move(fresh));
  auto give_up = [&](int err) -> ISAMDB* {
    int ignored = 0;
    close_index_side(db, &ignored);
    listunlink(open_databases(), db);
    isamerrno = err;
    return nullptr;
  };
  // Data side.
  db->datapath = data;
  db->datahost = datahost;
  db->cleanhost = recordhost;
  // Sound without reading it whole: the record of a clean close names the pair as it is, or the
  // caller's check saw it as it is.
  if (readonly) {
    // A reader reads no more than it is asked; it writes no record.
  } else if (vouched != nullptr) {
    isampairmarks now;
    db->sound = read_marks(datahost, indexhost, &now) && now == vouched->marks;
  } else {
    db->sound = db->record_matched = clean_record_matches(db->cleanhost, datahost, indexhost);
  }
  // Through a cache of as many pages as the pool has buffers, of the buffers' size, whose
  // writes go down at a flush (or before an index block does).
  db->data = cached_file(
      watch_writes(mv::file_system().open(datahost, readonly ? mv::OpenMode::read_only : mv::OpenMode::read_write), db),
      cbtbufsize(), cbtnbufs());
  if (db->data == nullptr) return give_up(ISAM_ENOFILE);
  unsigned char h[4];
  if (db->data->read_at(0, h, 4) != 4) return give_up(ISAM_EIO);
  int blocklen = h[0] | (h[1] << 8);
  db->fieldcount = h[2] | (h[3] << 8);
  db->nameblock.assign(static_cast<std::size_t>(blocklen), 0);
  if (blocklen > 0 && db->data->read_at(4, db->nameblock.data(), db->nameblock.size()) != blocklen)
    return give_up(ISAM_EIO);
  if (!parse_header(db->nameblock, db->fieldcount, &db->fieldnames)) return give_up(ISAM_EIO);
  for (const std::string& n : db->fieldnames) db->fieldptrs.push_back(n.c_str());
  db->fieldptrs.push_back(nullptr);
  db->firstblock = 4 + blocklen;
  db->data_end = db->data->size();
  if (db->data_end < db->firstblock) return give_up(ISAM_EIO);
  int chain_error = 0;
  if (readonly) {
    // Nothing is appended: the chain is not walked (a reader reaches records by position).
    db->chain_end = -1;
  } else if (db->sound) {
    // The chain was whole when the pair was known sound, and the free blocks are those the
    // check found (or, after a clean close, those the tree names).
    db->chain_end = db->data_end;
    if (vouched != nullptr) {
      db->freeview.chain = *vouched->free_blocks;
      db->freeview.chain_read = true;
    }
  } else {
    // The chain of length words, once: a break (a block running past the end, a zero length
    // word) is reported below, and no record is appended behind it.
    if (walk_chain(db) != 1) return give_up(ISAM_EIO);
    chain_error = db->chain_end != db->data_end ? ISAM_EIO : 0;
  }
  // Index side.
  if (open_index_side(db, index, indexhost, readonly, !db->sound) != 1) {
    int err = isamerrno;
    int ignored = 0;
    close_index_side(db, &ignored);
    std::unique_ptr<ISAMIDX> phys;
    try {
      phys = make_physical(db);
    } catch (const std::bad_alloc&) {
      return give_up(ISAM_ENOMEM);
    }
    listpush(db->indexes, std::move(phys));
    db->indexcount = 1;
    db->sound = false;
    isamerrno = err;
    return db;
  }
  if (!readonly) cbtsetwritehook(db->dir, write_back_data, db, data_writes);
  isamerrno = chain_error;
  return db;
}

// isamopen, and isamopenchecked with vouched.
ISAMDB* open_database(const char* name, const Vouched* vouched) {
  isamerrno = 0;
  if (ensure_init() != 1) return nullptr;
  retry_unclosed();
  std::string data, datahost, index, indexhost;
  if (!database_paths(name, &data, &datahost, &index, &indexhost)) return nullptr;
  return open_files(data, datahost, index, indexhost, clean_record_path(name, datahost), false, vouched);
}

}  // namespace
}  // namespace isam

ISAMDB* isamopen(const char* name) { return open_database(name, nullptr); }

ISAMDB* isamopenchecked(const char* name, const isamcheckresult& check) {
  if (!check.ok() || !check.seen) return open_database(name, nullptr);
  Vouched v;
  v.marks = check.marks;
  v.free_blocks = &check.free_blocks;
  return open_database(name, &v);
}

ISAMDB* isamopenat(const char* dir, const char* name, int mode) {
  isamerrno = 0;
  if (ensure_init() != 1) return nullptr;
  retry_unclosed();
  if (dir == nullptr || name == nullptr || *dir == '\0' || *name == '\0' ||
      std::strchr(name, '/') != nullptr || (mode != ISAM_READWRITE && mode != ISAM_READONLY))
    return fail(ISAM_ENAME), nullptr;
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  auto host = [&](const char* ext) {
    std::string file = std::string(name) + ext;
    std::string found = mv::host_name_in(base, file);
    return (base == "/" ? base : base + "/") + (found.empty() ? file : found);
  };
  const std::string datahost = host(".DB"), indexhost = host(".IDX");
  if (datahost.size() + 1 > mv::dos_path_max() || indexhost.size() + 1 > mv::dos_path_max())
    return fail(ISAM_ENAME), nullptr;
  // The host path stands for the canonical path: it cannot be taken for a DOS one (those
  // begin with a drive letter).
  return open_files(datahost, datahost, indexhost, indexhost, host(".CLN"), mode == ISAM_READONLY, nullptr);
}

int isamflush(ISAMDB* db) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  if (db->readonly) return 1;  // nothing was changed
  ChangeScope scope(db);
  // The data file first (what is not written stays pending for the next flush); then the
  // free-space entries; then, as all handles share one file, one flush writes every modified
  // block and the header (also when the entries could not all be brought in step).
  if (db->data->write_back() != 0) return fail(ISAM_EIO);
  const int synced = db->defer_free ? sync_free_space_outs(db) : sync_free_space(db);
  const int err = isamerrno;
  if (db->dir != nullptr && cbtflush(db->dir) != 1) return fail(ISAM_ECBT);
  return synced == 1 ? 1 : fail(err);
}

int isamdeferfree(ISAMDB* db, int on) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  db->defer_free = on != 0;
  return 1;
}

int isamclose(ISAMDB* db) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  int first = 0;
  if (db->readonly) {
    // Nothing to write: the handles and files are closed.
  } else if (db->data->write_back() != 0) {
    // What the data file could not take is lost with the handle; the index file keeps what its
    // last writes left (each made after the data it names), and nothing that names the lost
    // records: the pair is as a crash at this point leaves it.
    first = ISAM_EIO;
    if (db->dir != nullptr) cbtdiscard(db->dir);
  } else {
    if (sync_free_space(db) != 1 && first == 0) first = isamerrno;
    if (db->dir != nullptr && cbtflush(db->dir) != 1 && first == 0) first = ISAM_ECBT;
  }
  // The hook goes before the index is closed: a handle whose close fails outlives db.
  const bool indexed = db->dir != nullptr;
  const std::string indexhost = db->indexhost;  // the index side forgets it
  if (indexed) cbtsetwritehook(db->dir, nullptr, nullptr);
  close_index_side(db, &first);
  db->data.reset();  // the host file is closed here; a close error cannot be seen
  // A session that began from a sound pair and put every write down, with the chain whole and
  // every free-space entry in the tree, leaves the record of its clean close (once it has been
  // removed; one that matched at open and saw no write is still valid). A record that cannot
  // be written only means a full check at the next start.
  if (first == 0 && db->sound && indexed && db->data_end >= 0 && db->chain_end == db->data_end &&
      db->freeview.log.empty() && (db->record_removed || !db->record_matched))
    write_clean_record(db->cleanhost, db->datahost, indexhost);
  listunlink(open_databases(), db);
  isamerrno = first;
  return first == 0 ? 1 : -1;
}

namespace {

// isamcopy and isamsalvage (count non-null).
int copy_database(const char* src, const char* dst, const char* indexname, int blocksize,
                  const isamindexdef* wanted, isamcopycount* count) {
  std::string sdata, sdatahost, sindex, sindexhost, ddata, ddatahost, dindex, dindexhost;
  if (!database_paths(src, &sdata, &sdatahost, &sindex, &sindexhost) ||
      !database_paths(dst, &ddata, &ddatahost, &dindex, &dindexhost))
    return -1;
  if (sdata == ddata || sdatahost == ddatahost) return fail(ISAM_ESELF);
  if (find_open(ddata) != nullptr) return fail(ISAM_EINUSE);
  ISAMDB* from = isamopen(src);
  if (from == nullptr) return -1;
  // A source whose data file is damaged still gives its index definitions; its records are
  // copied up to the damage.
  bool indexed = from->dir != nullptr;
  ISAMIDX* order = nullptr;
  if (indexname != nullptr && indexed) {
    order = isamgetindex(from, indexname);
    if (order == nullptr) {
      isamclose(from);
      return fail(ISAM_ENOINDEX);
    }
  }
  if (order == nullptr) order = isamgetindex(from, isamformat::kPhysicalIndexName);
  if (blocksize == 0) {
    blocksize = indexed ? cbtblocksize(sindexhost) : -1;
    if (blocksize <= 0) blocksize = 512;
  }
  auto finish = [&](ISAMDB* to, int result, int err) {
    if (to != nullptr) {
      to->sound = false;  // a copy that failed is no sound pair
      isamclose(to);
    }
    isamclose(from);
    isamerrno = err;
    return result;
  };
  ISAMDB* to = isamcreate(dst, blocksize, isamfieldnames(from));
  if (to == nullptr) return finish(nullptr, -1, isamerrno);
  // Made whole by the engine here: its close leaves a clean-close record.
  to->sound = true;
  for (ISAMIDX* i = from->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) continue;
    const char* const* keys = isamindexfields(from, i);
    if (keys == nullptr) return finish(to, -1, isamerrno != 0 ? isamerrno : ISAM_ENOMEM);
    if (isamaddindex(to, i->name.c_str(), keys) == 1) continue;
    // Salvaging, a definition the destination refuses (a damaged directory naming one index
    // twice, or more than it can number) is left out; the destination stays as it was.
    const int err = isamerrno;
    if (count != nullptr && (err == ISAM_EDUPNAME || err == ISAM_ETOOMANY || err == ISAM_EKEYLEN))
      continue;
    return finish(to, -1, err != 0 ? err : ISAM_ECBT);
  }
  for (const isamindexdef* w = wanted; w != nullptr && w->name != nullptr; ++w) {
    if (isamgetindex(to, w->name) != nullptr) continue;
    if (isamaddindex(to, w->name, w->keyfields) != 1)
      return finish(to, -1, isamerrno != 0 ? isamerrno : ISAM_ECBT);
  }
  isamerrno = 0;
  if (copy_records(from, order, to, count) != 1) return finish(to, -1, isamerrno);
  isamerrno = 0;
  if (isamclose(to) != 1) return finish(nullptr, -1, isamerrno);
  isamclose(from);
  isamerrno = 0;
  return 1;
}

}  // namespace

int isamcopy(const char* src, const char* dst, const char* indexname, int blocksize) {
  isamerrno = 0;
  return copy_database(src, dst, indexname, blocksize, nullptr, nullptr);
}

int isamsalvage(const char* src, const char* dst, int blocksize, const isamindexdef* wanted,
                isamcopycount* count) {
  isamerrno = 0;
  isamcopycount local;
  if (count == nullptr) count = &local;
  *count = isamcopycount{};
  return copy_database(src, dst, nullptr, blocksize, wanted, count);
}
