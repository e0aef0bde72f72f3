-- The board's database, run once by PostgreSQL's administrator:
--   psql -v ON_ERROR_STOP=1 -U postgres -f postgresql.sql
-- The role quarzo_board may log in and owns one schema, where the board
-- creates and upgrades its own tables; it cannot create databases, roles or
-- anything outside that schema. Give it a password (ALTER ROLE ... PASSWORD)
-- or a peer/cert rule in pg_hba.conf, as the host's PostgreSQL prefers.
CREATE ROLE quarzo_board LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION;
CREATE DATABASE quarzo_board;
REVOKE ALL ON DATABASE quarzo_board FROM PUBLIC;
GRANT CONNECT, TEMPORARY ON DATABASE quarzo_board TO quarzo_board;
\connect quarzo_board
REVOKE ALL ON SCHEMA public FROM PUBLIC;
CREATE SCHEMA board AUTHORIZATION quarzo_board;
ALTER ROLE quarzo_board IN DATABASE quarzo_board SET search_path = board;
