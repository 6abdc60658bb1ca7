-- The example's database: the table Contacts and two rows. One script for
-- SQLite and PostgreSQL; each statement ends with ";" at the end of a line.
--
-- EMAIL is the key, typed by the user. The CHECKs make SQLite refuse what
-- PostgreSQL's types refuse already: texts longer than their columns.
CREATE TABLE Contacts (
  EMAIL VARCHAR(60) NOT NULL PRIMARY KEY CHECK (length(EMAIL) <= 60),
  NAME VARCHAR(40) NOT NULL CHECK (length(NAME) <= 40),
  BORN INT CHECK (BORN BETWEEN 1900 AND 2100),
  BALANCE NUMERIC(8, 2),
  NOTES VARCHAR(255) CHECK (length(NOTES) <= 255)
);
INSERT INTO Contacts (EMAIL, NAME, BORN, BALANCE, NOTES) VALUES ('ines@example.org', 'Ines Moreau', 1984, 12.5, 'Prefers e-mail');
INSERT INTO Contacts (EMAIL, NAME, BORN, BALANCE, NOTES) VALUES ('tom@example.org', 'Tom Okafor', 1979, NULL, NULL);
