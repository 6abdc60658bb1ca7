-- The sample database: Table1 and a few rows. One script for SQLite and
-- PostgreSQL, read by the program, by psql and by the sqlite3 shell.
-- Statements end with ";" at the end of a line; one after a line
-- "--@postgresql" is for PostgreSQL only (psql reads that line as a
-- comment and runs the statement; the program leaves it out on SQLite,
-- and the sqlite3 shell passes over the block that holds it, see below).
--
-- SEQNUM is declared INT, not INTEGER: on SQLite "INTEGER PRIMARY KEY"
-- would make it the row id, which turns an inserted NULL into a fresh key.
-- The CHECKs make SQLite enforce what PostgreSQL's types already do: a
-- whole number in the signed 32-bit range, and text lengths in characters.
CREATE TABLE Table1 (
  SEQNUM INT NOT NULL PRIMARY KEY
    CHECK (SEQNUM BETWEEN -2147483648 AND 2147483647 AND SEQNUM = CAST(SEQNUM AS INTEGER)),
  CODE VARCHAR(20) CHECK (length(CODE) <= 20),
  DESCRIPTION VARCHAR(50) CHECK (length(DESCRIPTION) <= 50)
);
-- The lists read every row ordered by DESCRIPTION. An index that holds all
-- three columns gives them in that order without a sort and without a
-- look-up into the table per row (an index on DESCRIPTION alone would be
-- slower than no index at all).
CREATE INDEX Table1ByDescription ON Table1 (DESCRIPTION, SEQNUM, CODE);
-- PostgreSQL: every statement that changes Table1 tells the programs that
-- listen (LISTEN vornik_changes) which table changed ("<table oid>
-- <session pid>"), so that their windows show the change at once. The
-- function serves any table; the body stays on one line, so that no line
-- inside it ends the statement.
--
-- The sqlite3 shell must not see these two statements: it would take the
-- CREATE TRIGGER, which has no END, for the start of a trigger body and
-- swallow every statement after it. Their block begins with a line that
-- PostgreSQL and psql read as one (nested) comment, while SQLite ends its
-- comment at the first "*/" and then reads a PRAGMA whose name, in
-- brackets, runs to the "]" in the block's last line, a comment to
-- PostgreSQL. SQLite ignores a pragma that it does not know, so the shell
-- runs nothing; the program, PostgreSQL and psql run the two statements as
-- they stand. Keep "]" out of the block.
--@postgresql
/* /* */ PRAGMA [ */
CREATE OR REPLACE FUNCTION vornik_notify_change() RETURNS trigger LANGUAGE plpgsql AS
  $$BEGIN PERFORM pg_notify('vornik_changes', TG_RELID::text || ' ' || pg_backend_pid()); RETURN NULL; END$$;
--@postgresql
CREATE TRIGGER Table1Changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON Table1
  FOR EACH STATEMENT EXECUTE FUNCTION vornik_notify_change();
-- The change log: the keys of the rows that each statement changed, with
-- the writing transaction's id, so that the windows read only those rows
-- again; a TRUNCATE writes an entry without a key (read whole). A table's
-- row triggers call a function of its own that writes its key columns'
-- text (at most four: k1 to k4), with fixed statements that are planned
-- once per connection: a change costs an insert into the log, not a
-- conversion of the whole row. About one statement in a thousand removes
-- the entries older than ten minutes (of finished transactions: it sees no
-- others), and notes the newest id it removed: a window that had not seen
-- them reads whole. It runs once in a transaction and removes the entries
-- before the oldest recent one, found from the start of the log in its
-- order (what it removes and one more), so that a statement that changes
-- many rows does not read the whole log again and again. vornik_log_change(key columns...) serves any table
-- (the key through the row's JSON, which costs more) and TRUNCATE.
-- vornik_changes_since() is the windows' read of the log: a function, so
-- that the server plans its statements once per connection.
--@postgresql
CREATE TABLE vornik_change_log (seq bigserial PRIMARY KEY, xid xid8 NOT NULL DEFAULT pg_current_xact_id(), at timestamptz NOT NULL DEFAULT clock_timestamp(), tab name NOT NULL, k1 text, k2 text, k3 text, k4 text);
--@postgresql
CREATE INDEX vornik_change_log_by_xid ON vornik_change_log (xid);
--@postgresql
CREATE TABLE vornik_change_trim (id int PRIMARY KEY, upto xid8 NOT NULL);
--@postgresql
INSERT INTO vornik_change_trim VALUES (1, '0');
--@postgresql
CREATE OR REPLACE FUNCTION vornik_trim_change_log() RETURNS void LANGUAGE plpgsql AS
  $$DECLARE b bigint; u xid8; BEGIN IF current_setting('vornik.trimmed', true) = pg_current_xact_id()::text THEN RETURN; END IF; PERFORM set_config('vornik.trimmed', pg_current_xact_id()::text, true); SELECT l.seq INTO b FROM vornik_change_log l WHERE l.at >= clock_timestamp() - interval '10 minutes' ORDER BY l.seq LIMIT 1; IF b IS NULL THEN SELECT max(l.seq) + 1 INTO b FROM vornik_change_log l; END IF; WITH gone AS (DELETE FROM vornik_change_log WHERE seq < b RETURNING xid) SELECT max(xid::text::numeric)::text::xid8 INTO u FROM gone; IF u IS NOT NULL THEN UPDATE vornik_change_trim SET upto = greatest(upto, u) WHERE id = 1; END IF; END$$;
--@postgresql
CREATE OR REPLACE FUNCTION vornik_log_change() RETURNS trigger LANGUAGE plpgsql AS
  $$DECLARE o jsonb; j jsonb; col text; n int; k1 text; k2 text; k3 text; k4 text; m1 text; m2 text; m3 text; m4 text; BEGIN IF TG_OP = 'TRUNCATE' THEN INSERT INTO vornik_change_log (tab) VALUES (TG_TABLE_NAME); RETURN NULL; END IF; IF TG_OP <> 'INSERT' THEN o := to_jsonb(OLD); n := 0; FOREACH col IN ARRAY TG_ARGV LOOP n := n + 1; IF n = 1 THEN k1 := o->>col; ELSIF n = 2 THEN k2 := o->>col; ELSIF n = 3 THEN k3 := o->>col; ELSE k4 := o->>col; END IF; END LOOP; INSERT INTO vornik_change_log (tab, k1, k2, k3, k4) VALUES (TG_TABLE_NAME, k1, k2, k3, k4); END IF; IF TG_OP <> 'DELETE' THEN j := to_jsonb(NEW); n := 0; FOREACH col IN ARRAY TG_ARGV LOOP n := n + 1; IF n = 1 THEN m1 := j->>col; ELSIF n = 2 THEN m2 := j->>col; ELSIF n = 3 THEN m3 := j->>col; ELSE m4 := j->>col; END IF; END LOOP; IF TG_OP = 'INSERT' OR (m1, m2, m3, m4) IS DISTINCT FROM (k1, k2, k3, k4) THEN INSERT INTO vornik_change_log (tab, k1, k2, k3, k4) VALUES (TG_TABLE_NAME, m1, m2, m3, m4); END IF; END IF; IF random() < 0.001 THEN PERFORM vornik_trim_change_log(); END IF; RETURN NULL; END$$;
--@postgresql
CREATE OR REPLACE FUNCTION vornik_log_change_table1() RETURNS trigger LANGUAGE plpgsql AS
  $$BEGIN IF TG_OP <> 'INSERT' THEN INSERT INTO vornik_change_log (tab, k1) VALUES (TG_TABLE_NAME, OLD.seqnum::text); END IF; IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.seqnum IS DISTINCT FROM OLD.seqnum) THEN INSERT INTO vornik_change_log (tab, k1) VALUES (TG_TABLE_NAME, NEW.seqnum::text); END IF; IF random() < 0.001 THEN PERFORM vornik_trim_change_log(); END IF; RETURN NULL; END$$;
--@postgresql
CREATE OR REPLACE FUNCTION vornik_changes_since(since pg_snapshot, tablename text) RETURNS TABLE (now_seen text, gap boolean, entry boolean, c1 text, c2 text, c3 text, c4 text) LANGUAGE plpgsql STABLE AS
  $$DECLARE seen pg_snapshot := pg_current_snapshot(); BEGIN RETURN QUERY SELECT seen::text, coalesce((SELECT t.upto >= pg_snapshot_xmin(since) FROM vornik_change_trim t WHERE t.id = 1), true), false, NULL::text, NULL::text, NULL::text, NULL::text; RETURN QUERY SELECT NULL::text, NULL::boolean, true, l.k1, l.k2, l.k3, l.k4 FROM vornik_change_log l WHERE l.xid >= pg_snapshot_xmin(since) AND NOT pg_visible_in_snapshot(l.xid, since) AND pg_visible_in_snapshot(l.xid, seen) AND l.tab = (SELECT c.relname FROM pg_class c WHERE c.oid = to_regclass(tablename)); END$$;
--@postgresql
CREATE TRIGGER Table1LoggedInsert AFTER INSERT ON Table1
  FOR EACH ROW EXECUTE FUNCTION vornik_log_change_table1();
--@postgresql
CREATE TRIGGER Table1LoggedUpdate AFTER UPDATE ON Table1
  FOR EACH ROW EXECUTE FUNCTION vornik_log_change_table1();
--@postgresql
CREATE TRIGGER Table1LoggedDelete AFTER DELETE ON Table1
  FOR EACH ROW EXECUTE FUNCTION vornik_log_change_table1();
--@postgresql
CREATE TRIGGER Table1LoggedTruncate AFTER TRUNCATE ON Table1
  FOR EACH STATEMENT EXECUTE FUNCTION vornik_log_change();
-- ];
-- SQLite: a change log that the triggers below fill with the key of each
-- row that a statement inserts, updates or deletes, so that the windows
-- read only those rows again instead of the whole table. The log keeps
-- its last 10,000 entries at most: every 1,000th entry removes those
-- older than that (a window whose position is gone reads whole). The
-- statements are for SQLite alone: psql must not see them, so they sit
-- in a nested comment for PostgreSQL and psql ("/* /*" up to the last
-- line's "*/"), which SQLite ends at the first "*/" and whose last line
-- is a comment to SQLite. Each trigger stays on one line, so that no ";"
-- inside it ends the statement. Keep "*/" out of the block.
--@sqlite
/* /* */ CREATE TABLE vornik_change_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, tab TEXT NOT NULL, k1, k2, k3, k4);
--@sqlite
CREATE TRIGGER vornik_change_log_trim AFTER INSERT ON vornik_change_log WHEN NEW.seq % 1000 = 0 BEGIN DELETE FROM vornik_change_log WHERE seq <= NEW.seq - 10000; END;
--@sqlite
CREATE TRIGGER Table1LoggedInsert AFTER INSERT ON Table1 BEGIN INSERT INTO vornik_change_log (tab, k1) VALUES ('Table1', NEW.SEQNUM); END;
--@sqlite
CREATE TRIGGER Table1LoggedUpdate AFTER UPDATE ON Table1 BEGIN INSERT INTO vornik_change_log (tab, k1) VALUES ('Table1', OLD.SEQNUM); INSERT INTO vornik_change_log (tab, k1) SELECT 'Table1', NEW.SEQNUM WHERE NEW.SEQNUM IS NOT OLD.SEQNUM; END;
--@sqlite
CREATE TRIGGER Table1LoggedDelete AFTER DELETE ON Table1 BEGIN INSERT INTO vornik_change_log (tab, k1) VALUES ('Table1', OLD.SEQNUM); END;
-- */
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (1, 'WID-01', 'Widgets');
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (2, 'GAD-02', 'Gadgets');
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (3, 'BOL-03', 'Bolts');
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (4, 'NUT-04', 'Nuts');
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (5, 'SPR-05', 'Springs');
INSERT INTO Table1 (SEQNUM, CODE, DESCRIPTION) VALUES (6, 'CAB-06', 'Cables');
